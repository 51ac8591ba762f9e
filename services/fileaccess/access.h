// The guard every service asks before it reads or writes a folder the user
// chose, and tells about every folder the user picked or dropped. Desktop
// Linux needs no lasting grant for user-chosen folders, so the one
// implementation allows every path and keeps nothing; the services are
// written against the interface all the same.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::fileaccess {

class Access {
 public:
  virtual ~Access() = default;
  // True when the path may be read or written.
  virtual bool Allows(const std::string& path) = 0;
  // The user chose these folders through a picker.
  virtual Result<void> Remember(const std::vector<std::string>& folders) = 0;
  // The user dropped these paths on the window.
  virtual Result<void> RememberDropped(const std::vector<std::string>& paths) = 0;
};

class Manager final : public Access {
 public:
  bool Allows(const std::string& path) override;
  Result<void> Remember(const std::vector<std::string>& folders) override;
  Result<void> RememberDropped(const std::vector<std::string>& paths) override;

  // Re-establishes access to the given remembered folders; errors, one per
  // folder that failed (none here).
  std::vector<Error> Restore(const std::vector<std::string>& folders);
  std::vector<Error> RestoreAll();
  // Releases every active grant; may be called more than once.
  void Close();

 private:
  std::mutex mu_;
};

// Creates the manager over the data folder. The error is for remembered
// grants that could not be loaded; the manager is usable either way.
struct NewResult {
  std::unique_ptr<Manager> manager;
  std::optional<Error> error;
};
NewResult New(const std::string& data_dir);

}  // namespace mt::fileaccess
