// The per-launch secret that admits the page: 256 random bits, written as
// 64 lower-case hex digits. It is exchanged once for a cookie and never
// written to the log.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::platform::shell {

// A fresh token from the system's secure random source.
Result<std::string> NewSessionToken();

// Compares in time that depends only on the lengths, never on where the
// texts first differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace mt::platform::shell
