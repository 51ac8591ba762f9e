// SHA-256 digests as 64 lower-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt {

std::string Sha256Hex(std::string_view data);
// The digest of a whole file, read in pieces.
Result<std::string> Sha256FileHex(const std::string& path);

}  // namespace mt
