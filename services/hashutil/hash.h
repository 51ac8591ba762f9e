// The content identity of every library file: XXH64 (seed 0) over the file
// size as 8 little-endian bytes, then at most the first MiB of the file,
// written as 16 lower-case hex digits. Cheap whatever the file's size.
#pragma once

#include <cstdint>
#include <string>

#include "base/errors.h"

namespace mt::hashutil {

inline constexpr int64_t kHashedPrefixBytes = 1 << 20;

// `size` is the length the caller just read from the file system; it is the
// size that counts, not the file's current one.
Result<std::string> HashFile(const std::string& path, int64_t size);

}  // namespace mt::hashutil
