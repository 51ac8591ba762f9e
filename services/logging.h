// Routes the process log to standard error and "logs/marrowtide.log" in the
// data folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/errors.h"

namespace mt::services {

// A log file is moved aside (".1" appended) at start when larger than this.
inline constexpr int64_t kLogRotateBytes = 5 * 1024 * 1024;

struct LogFile {
  std::FILE* file = nullptr;
  std::string path;
  // Detaches the file from the log and closes it.
  void Close();
};

// Creates the log folder, rotates an oversized log, opens the log for
// appending and attaches it to the process log. On failure the log stays on
// standard error alone.
Result<LogFile> SetupLogging();

// Rotation alone, for tests: moves `path` to `path`.1 when it is larger than
// kLogRotateBytes. A failed rename is ignored.
void RotateLogIfLarge(const std::string& path);

}  // namespace mt::services
