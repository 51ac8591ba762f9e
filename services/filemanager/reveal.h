// Shows a file or folder in the system file manager, through the window
// shell once the application exists.
#pragma once

#include <functional>
#include <string>

#include "base/errors.h"

namespace mt::filemanager {

// The shell's open-file-manager operation: with select set a file is shown
// selected inside its folder; a folder (or select unset) is opened itself.
using OpenFileManagerFn = std::function<Result<void>(const std::string& path, bool select)>;

// Set by the start-up code when the shell's application is created; an
// empty function detaches it again.
void SetShell(OpenFileManagerFn open);

// Fails at once while no shell application exists; otherwise returns what
// the shell's operation returns.
Result<void> Reveal(const std::string& path, bool select);

}  // namespace mt::filemanager
