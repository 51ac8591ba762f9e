// What each mode does natively. The Application owns one backend: the GTK
// window (gtk_backend.cpp) or the browser mode's stand-in (browser_backend.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/shell/options.h"

namespace mt::platform::shell {

class Backend {
 public:
  virtual ~Backend() = default;
  // Opens the main window on `boot_url` (which sets the cookie and then
  // goes to the start address).
  virtual Result<void> OpenWindow(const WindowOptions& window, const std::string& boot_url) = 0;
  // The event loop: until Quit or the last window closed. Main thread.
  virtual Result<void> Run() = 0;
  // From any thread.
  virtual void Quit() = 0;
  virtual Result<std::vector<std::string>> Pick(DialogKind kind, const DialogOptions& options) = 0;
  virtual Result<void> SetClipboardText(const std::string& text) = 0;
  virtual Result<void> ArmDragOut(const std::vector<std::string>& paths, const std::string& image_path) = 0;
  virtual Result<void> DisarmDragOut() = 0;
};

// The window backend's links back to the application.
struct BackendHooks {
  std::function<void(FileDrop)> deliver_drop;
};

// Prints the boot address on standard output and waits for Quit; it has no
// native dialogs or clipboard.
std::unique_ptr<Backend> NewBrowserBackend();
// Initialises GTK (main thread only); fails when no display can be opened.
Result<std::unique_ptr<Backend>> NewGtkBackend(BackendHooks hooks, std::string origin);

}  // namespace mt::platform::shell
