/*
 * Keeps the shell's open-file-manager function behind one mutex. Reveal copies it under the lock
 * and calls the copy outside the lock, so a slow shell call never holds up SetShell.
 */
#include "services/filemanager/reveal.h"

#include <mutex>

namespace mt::filemanager {
namespace {
std::mutex mu;
OpenFileManagerFn& Shell() {
  // Allocated once and never deleted, so it is still alive during static destruction.
  static OpenFileManagerFn* fn = new OpenFileManagerFn();
  return *fn;
}
}  // namespace

void SetShell(OpenFileManagerFn open) {
  std::lock_guard lock(mu);
  Shell() = std::move(open);
}

Result<void> Reveal(const std::string& path, bool select) {
  OpenFileManagerFn open;
  {
    std::lock_guard lock(mu);
    open = Shell();
  }
  if (!open) return Fail("application not initialised: the window shell has not started");
  return open(path, select);
}

}  // namespace mt::filemanager
