/*
 * Wraps POSIX file calls in helpers that return Result and build their failures with PathError, so
 * callers can test them with Is(kNotExist) and the like. Reads loop until read returns zero and
 * retry on EINTR. Writes go to a randomly named temporary file in the target's folder, which is
 * synced and then renamed over the target. The tree helpers recurse: MkdirAll creates the parents
 * first, and RemoveAll empties a folder before removing it.
 */
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "base/paths.h"

namespace mt::files {

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried. errno is copied before close runs, because
      // close could overwrite it.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Fail(PathError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {
std::string TempName(const std::string& path) {
  // Each thread seeds its own generator once, so concurrent writers need no lock. The twelve hex
  // digits below take the low 48 bits of one draw.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  std::string suffix;
  uint64_t v = rng();
  for (int i = 0; i < 12; ++i) {
    suffix += digits[v & 15];
    v >>= 4;
  }
  // The temporary file sits in the same folder as the target, so the final rename stays within one
  // file system.
  return paths::Join(paths::Dir(path), "." + paths::Base(path) + ".tmp-" + suffix);
}
}  // namespace

Result<void> WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  std::string tmp = TempName(path);
  // O_EXCL refuses a name that already exists, so two writers that draw the same suffix cannot
  // share one temporary file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Fail(PathError("open", tmp, errno));
  auto fail = [&](std::string_view op, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(PathError(op, tmp, err));
  };
  // open applies the umask to mode, and fchmod then sets it exactly: 0666 under a 022 umask would
  // be created as 0644 and is restored to 0666 here.
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  std::string_view rest = data;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // Syncing before the rename keeps a crash from leaving the target name pointing at data that was
  // never written.
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("close", tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("rename", path, err));
  }
  return {};
}

Result<void> MkdirAll(const std::string& path, mode_t mode) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(PathError("mkdir", path, ENOTDIR));
  }
  std::string parent = paths::Dir(path);
  // The recursion stops at ".", at "/", or when Dir returns the path unchanged.
  if (parent != path && parent != "." && parent != "/") {
    if (auto r = MkdirAll(parent, mode); !r) return r;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int err = errno;
    // Another creator may have won the race; a folder is all we need.
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return Fail(PathError("mkdir", path, err));
  }
  return {};
}

Kind KindOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISDIR(st.st_mode)) return Kind::kDir;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  return Kind::kOther;
}

bool IsDir(const std::string& path) { return KindOf(path) == Kind::kDir; }

bool IsFileNotDir(const std::string& path) {
  Kind k = KindOf(path);
  return k == Kind::kFile || k == Kind::kOther;
}

bool Lexists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<int64_t> FileSize(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Fail(PathError("stat", path, errno));
  return static_cast<int64_t>(st.st_size);
}

Result<void> RemoveAll(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a link to a folder is unlinked rather than emptied.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Fail(PathError("lstat", path, errno));
  }
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return Fail(PathError("open", path, errno));
    // All names are collected and the stream is closed before anything is removed, so the listing
    // is never read while it changes.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    for (const auto& n : names) {
      if (auto r = RemoveAll(path + "/" + n); !r) return r;
    }
    // ENOENT is accepted in case something else removed the entry first.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return Fail(PathError("remove", path, errno));
    return {};
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(PathError("remove", path, errno));
  return {};
}

}  // namespace mt::files
