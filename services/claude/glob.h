// File-name patterns over whole paths ("*", "?", "[...]", "\" escapes),
// as the locator's candidate paths use them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace mt::claude {

// True when the path holds one of the pattern characters "*", "?" and "[".
bool HasPattern(std::string_view path);

// The existing paths that match, in byte order. A malformed pattern (an
// unclosed or empty "[...]", a bad range, a trailing "\") is the error
// "syntax error in pattern"; unreadable folders simply match nothing.
Result<std::vector<std::string>> Glob(const std::string& pattern);

}  // namespace mt::claude
