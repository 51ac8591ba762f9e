// Private folders in the shared temporary folder. A fixed name there could be
// taken first by another user (a link to somewhere else, or a folder they
// can write), so a private folder gets a fresh random name, mode 0700, and
// is checked before each use.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"

namespace mt::files {

// Creates "<temp folder>/<prefix>-XXXXXX" with mode 0700 for this user and
// returns its path.
Result<std::string> MakePrivateTempDir(std::string_view prefix);

// Opens `path` without following a link and checks that it is a folder
// owned by this user that nobody else may enter. Errors: the open failure
// ("open PATH: ...": a link is refused), "private folder PATH: not owned by
// this user",
// "private folder PATH: open to other users".
Result<void> CheckPrivateDir(const std::string& path);

// One private folder for the life of the object: the first Get makes it,
// every later one checks it. A folder that fails the check (swapped for a
// link, opened to others) is refused, not made again. Safe across threads.
class PrivateTempDir {
 public:
  explicit PrivateTempDir(std::string prefix) : prefix_(std::move(prefix)) {}
  Result<std::string> Get();

 private:
  std::mutex mu_;
  std::string prefix_;
  std::string path_;
};

}  // namespace mt::files
