// One running instance per data folder. The first launch holds an flock()ed
// lock file and listens on a Unix socket beside it; a second launch finds the
// lock taken, hands its arguments and working folder to the first over the
// socket, and exits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::platform {

struct LaunchInfo {
  std::vector<std::string> args;
  std::string working_dir;
};

class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Called on a thread of the lock's own for each later launch.
  void SetSecondLaunchHandler(std::function<void(const LaunchInfo&)> handler);

  struct State;

 private:
  friend struct InstanceLockAccess;
  InstanceLock() = default;
  std::shared_ptr<State> state_;
};

struct AcquireResult {
  // Set when this process is the first instance.
  std::unique_ptr<InstanceLock> lock;
  // True when another instance holds the lock; this launch was handed to it.
  bool handed_off = false;
};

// Takes the lock named by `id` (a reverse-domain name) for `scope` (the data
// folder): two launches with the same scope meet, other scopes do not. The
// lock lives in $XDG_RUNTIME_DIR, else in the temporary folder.
Result<AcquireResult> AcquireInstanceLock(const std::string& id, const std::string& scope,
                                          const LaunchInfo& launch);

}  // namespace mt::platform
