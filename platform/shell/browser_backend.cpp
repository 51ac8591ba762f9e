#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/shell/backend.h"

namespace mt::platform::shell {
namespace {

class BrowserBackend : public Backend {
 public:
  Result<void> OpenWindow(const WindowOptions&, const std::string& boot_url) override {
    // The only line the program writes on standard output in this mode.
    std::string line = boot_url + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return {};
  }

  Result<void> Run() override {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return quit_; });
    return {};
  }

  void Quit() override {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
  }

  Result<std::vector<std::string>> Pick(DialogKind, const DialogOptions&) override {
    return Fail("dialogs are not available in browser mode");
  }
  Result<void> SetClipboardText(const std::string&) override {
    return Fail("the clipboard is not available in browser mode");
  }
  // A browser page starts its own drags; there is nothing to arm.
  Result<void> ArmDragOut(const std::vector<std::string>&, const std::string&) override { return {}; }
  Result<void> DisarmDragOut() override { return {}; }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<Backend> NewBrowserBackend() { return std::make_unique<BrowserBackend>(); }

}  // namespace mt::platform::shell
