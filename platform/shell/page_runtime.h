// The shell's page runtime, served at /_shell/runtime.js and injected into
// the window's page: window.mtShell (mode, flags, dropTargetAt) and the
// "mt:" page events.
#pragma once

#include <string>

#include "platform/shell/options.h"

namespace mt::platform::shell {

std::string PageRuntimeScript(Mode mode);

// The script the window evaluates at a drop: the data-* attributes of the
// closest marked drop target at (x, y), as JSON text.
std::string DropTargetQuery(double x, double y);
// Raises "mt:file-drag-out-ended" with {performed} on the page.
std::string DragOutEndedScript(bool performed);

}  // namespace mt::platform::shell
