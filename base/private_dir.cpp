/*
 * Creates and checks owner-only folders under the temporary folder: MakePrivateTempDir lets
 * mkdtemp pick a fresh name and runs CheckPrivateDir on it, and PrivateTempDir::Get makes one such
 * folder once, under its mutex, and rechecks it on every later call.
 */
#include "base/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/paths.h"
#include "base/textfmt.h"

namespace mt::files {

Result<std::string> MakePrivateTempDir(std::string_view prefix) {
  std::string pattern = paths::Join(paths::TempDir(), std::string(prefix) + "-XXXXXX");
  // mkdtemp rewrites the X's in place, so it gets a writable NUL-terminated copy, and the chosen
  // name is read back from it.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return Fail(PathError("mkdtemp", pattern, errno));
  std::string path(buf.data());
  if (auto ok = CheckPrivateDir(path); !ok) return Fail(ok.error());
  return path;
}

Result<void> CheckPrivateDir(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  struct stat st{};
  int rc = ::fstat(fd, &st);
  // errno is saved before close, which may overwrite it.
  int err = errno;
  ::close(fd);
  if (rc != 0) return Fail(PathError("stat", path, err));
  if (st.st_uid != ::geteuid()) return Fail(Sprintf("private folder %s: not owned by this user", path));
  // 077 keeps only the group and other bits, so 0700 passes while 0755 leaves 055 and fails.
  if ((st.st_mode & 077) != 0) return Fail(Sprintf("private folder %s: open to other users", path));
  return {};
}

Result<std::string> PrivateTempDir::Get() {
  std::lock_guard lock(mu_);
  if (path_.empty()) {
    auto made = MakePrivateTempDir(prefix_);
    if (!made) return Fail(made.error());
    path_ = std::move(*made);
    return path_;
  }
  // A kept path is only checked, never replaced, so a swapped or opened folder is refused on every
  // later call.
  if (auto ok = CheckPrivateDir(path_); !ok) return Fail(ok.error());
  return path_;
}

}  // namespace mt::files
