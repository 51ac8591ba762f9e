// SHA-1 digests as 40 lower-case hexadecimal digits, for cache file names
// (not for anything that needs collision resistance).
#pragma once

#include <string>
#include <string_view>

namespace mt {

std::string Sha1Hex(std::string_view data);

}  // namespace mt
