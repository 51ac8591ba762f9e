// File-system helpers shared by every package.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::files {

// The whole content of a file.
Result<std::string> ReadFile(const std::string& path);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so that readers see the old or the new content and
// never a part. The file gets `mode` (before the umask is not applied: the
// mode is set exactly). A failure leaves the old file untouched.
Result<void> WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// Creates a folder and its parents; an existing folder is fine, an existing
// file in the way is an error ("mkdir PATH: not a directory").
Result<void> MkdirAll(const std::string& path, mode_t mode);

enum class Kind { kMissing, kFile, kDir, kOther };
// The kind of entry at `path`, following links (kMissing on any error).
Kind KindOf(const std::string& path);
bool IsDir(const std::string& path);
// An existing entry that is not a folder.
bool IsFileNotDir(const std::string& path);
// True when something (a link included) exists at `path`; links not followed.
bool Lexists(const std::string& path);
// The size in bytes, following links.
Result<int64_t> FileSize(const std::string& path);

// Removes a file or a folder with everything in it; missing is fine.
Result<void> RemoveAll(const std::string& path);

}  // namespace mt::files
