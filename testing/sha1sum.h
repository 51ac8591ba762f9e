// The SHA-1 of a text as the sha1sum tool prints it: the outside reference
// that the project's own cache names are pinned against.
#pragma once

#include <string>

namespace mt::testing {

// 40 lower-case hex digits; empty when the tool cannot be run.
std::string Sha1sum(const std::string& text);

}  // namespace mt::testing
