// The plain records of the shell's public calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mt::platform::shell {

enum class Mode {
  kWindow,   // GTK 3 window with WebKitGTK (the default)
  kBrowser,  // no GTK; the boot address is printed for a browser to open
};

// How this process runs the shell, from MARROWTIDE_SHELL ("browser") and
// MARROWTIDE_TEST_SHELL ("1": the scripted test backend and /_test routes).
struct Environment {
  Mode mode = Mode::kWindow;
  bool test = false;
};
Environment EnvironmentFromProcess();

struct RGBA {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct WindowOptions {
  std::string title;
  int width = 1024;
  int height = 768;
  std::string start_url = "/";
  RGBA background;
  bool enable_file_drop = true;
  bool enable_drag_out = true;
  bool dev_tools = false;
};

// Folder and file pickers: a title, the folder they open in (empty: the
// toolkit's choice), whether new folders may be made. Symbolic links are
// never resolved (resolve_aliases is kept for the callers' records).
struct DialogOptions {
  std::string title;
  std::string start_dir;
  bool can_create_folders = true;
  bool resolve_aliases = false;
};

enum class DialogKind { kFolder, kFolders, kFile };

// Files dropped on the window: their paths in order and the data-*
// attributes of the marked drop target under the pointer (empty when the
// drop landed on no marked element).
struct FileDrop {
  std::vector<std::string> files;
  std::map<std::string, std::string> attributes;
};
using DropHandler = std::function<void(const FileDrop&)>;

// Start and stop hooks of a bound service (the update service).
struct ServiceHooks {
  std::function<void()> startup;
  std::function<void()> shutdown;
};

}  // namespace mt::platform::shell
