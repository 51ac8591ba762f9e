// The window shell: the program's one window with its web page, the
// loopback server that carries the page, and the native services the page
// reaches through the program (dialogs, clipboard, file drop, drag-out).
//
// Life cycle, all on the main thread unless said otherwise:
//   1. Create: picks the mode from the environment (GTK is initialised only
//      in window mode, and only here, never for "version" or "mcp"), starts
//      the loopback server. Broadcast works from here on, from any thread.
//   2. Calls().Bind(...): each service's table of bound methods.
//   3. CreateMainWindow: the window loads the page; in browser mode the boot
//      address is printed as the only line on standard output.
//   4. Run: the event loop, until the last window closes or Quit is called.
//      The services' start hooks run first, their stop hooks after the loop.
// Dialogs, clipboard and drag-out may be called from any thread; in window
// mode they are run on the main loop and the caller waits for the answer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "platform/shell/call_registry.h"
#include "platform/shell/loopback_server.h"
#include "platform/shell/options.h"

namespace mt::platform::shell {

struct AppOptions {
  std::string name;
  std::string description;
  AssetHandler assets;  // required
  Environment environment;
  std::vector<ServiceHooks> hooks;
  // Window mode tries this port first (see StablePort); 0: any free port.
  int preferred_port = 0;
};

// A port in 20000..29999 fixed by `key` (the data folder), so that the
// window's page keeps its origin, and its local storage, across launches.
int StablePort(std::string_view key);

class Backend;
class TestScript;

class Application {
 public:
  static Result<std::unique_ptr<Application>> Create(AppOptions options);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  CallRegistry& Calls() { return calls_; }
  const Environment& Env() const { return options_.environment; }
  std::string BootURL() const { return server_->BootURL(); }

  // Sends an event to every page: `payload_json` is one JSON value ("" is
  // null). Never blocks; safe from any thread, before and after the window.
  void Broadcast(std::string_view name, std::string_view payload_json);

  Result<void> CreateMainWindow(const WindowOptions& window);
  // The event loop; returns when the application quits.
  Result<void> Run();
  // Ends the event loop as closing the last window does; from any thread.
  void Quit();

  // Pickers: the chosen path(s); "" or an empty list when cancelled.
  Result<std::string> PickFolder(const DialogOptions& options);
  Result<std::vector<std::string>> PickFolders(const DialogOptions& options);
  Result<std::string> PickFile(const DialogOptions& options);
  Result<void> SetClipboardText(std::string_view text);

  // The handler of files dropped on the main window; it runs on a thread of
  // its own for each drop.
  void OnFilesDropped(DropHandler handler);
  // Native drag-out: the next drag that starts in the page carries these
  // files (a uri-list) with the image as its icon; disarming cancels that.
  // The page receives "mt:file-drag-out-ended" when such a drag ends.
  Result<void> ArmDragOut(const std::vector<std::string>& paths, const std::string& image_path);
  Result<void> DisarmDragOut();

  // Shows a path in the system file manager (a file selected inside its
  // folder when `select` is set); the file manager gets 10 s to answer.
  Result<void> OpenFileManager(const std::string& path, bool select);

  // Hands a drop to the drop handler on a thread of its own (the window and
  // the test route call it).
  void DeliverDrop(FileDrop drop);

 private:
  explicit Application(AppOptions options);
  Result<std::vector<std::string>> Pick(DialogKind kind, const DialogOptions& options);
  void BindTestService();
  bool TestRoute(const Request& req, Response& res);

  AppOptions options_;
  CallRegistry calls_;
  EventHub events_;
  std::unique_ptr<TestScript> script_;  // test mode only
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<LoopbackServer> server_;
  std::mutex drop_mu_;
  DropHandler drop_handler_;
};

}  // namespace mt::platform::shell
