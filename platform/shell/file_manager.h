// Showing a path in the user's file manager: over D-Bus
// (org.freedesktop.FileManager1), falling back to xdg-open on the folder.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::platform::shell {

// Environment references ($NAME, ${NAME}) expanded, cleaned, made absolute
// ("failed to resolve the absolute path: %w"), required to exist ("failed
// to access the specified path: %w"); then a file with `select` is shown
// selected in its folder, anything else is opened itself. The file
// manager's own outcome is not reported; it gets 10 s to answer.
Result<void> ShowInFileManager(const std::string& path, bool select);

// $NAME and ${NAME} replaced by their values (unset: empty).
std::string ExpandEnv(std::string_view text);

}  // namespace mt::platform::shell
