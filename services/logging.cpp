/*
 * Opens the process log file under the data folder's "logs" folder for appending and attaches it
 * to the process log, moving an oversized file to ".1" first; LogFile::Close undoes the
 * attachment.
 */
#include "services/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "services/datadir.h"

namespace mt::services {

void LogFile::Close() {
  if (file == nullptr) return;
  // Detached before fclose so the log never writes into a closed stream.
  log::SetFile(nullptr);
  std::fclose(file);
  file = nullptr;
}

void RotateLogIfLarge(const std::string& path) {
  struct stat st{};
  // A missing file or one of exactly kLogRotateBytes stays; rename replaces an existing ".1", so
  // at most one older generation is kept.
  if (::stat(path.c_str(), &st) != 0 || st.st_size <= kLogRotateBytes) return;
  (void)std::rename(path.c_str(), (path + ".1").c_str());
}

Result<LogFile> SetupLogging() {
  auto dir = DataDir();
  if (!dir) return Fail(dir.error());
  std::string log_dir = paths::Join(*dir, "logs");
  if (auto r = files::MkdirAll(log_dir, 0755); !r) return Fail(r.error());
  std::string path = paths::Join(log_dir, "marrowtide.log");
  // Rotated before opening so that the new handle points at a fresh file.
  RotateLogIfLarge(path);
  // O_CLOEXEC keeps the descriptor out of processes started by exec.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) {
    // Saved before close can change errno.
    int err = errno;
    ::close(fd);
    return Fail(PathError("open", path, err));
  }
  log::SetFile(f);
  if (log::DebugEnabled()) {
    log::Printf("[Debug] verbose debug logging enabled (MARROWTIDE_DEBUG); log file: %s", path);
  }
  return LogFile{f, path};
}

}  // namespace mt::services
