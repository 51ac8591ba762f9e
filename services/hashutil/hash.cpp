/*
 * Opens the file read-only, feeds the 8 size bytes and then at most kHashedPrefixBytes of content
 * into one XXH64 state, and prints the 64-bit digest as 16 zero-padded hex digits. Open and read
 * errors come back as path errors carrying errno.
 */
#include "services/hashutil/hash.h"

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <memory>

#include "base/textfmt.h"

namespace mt::hashutil {

Result<std::string> HashFile(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  // Closes the descriptor on every return, read failures included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  std::unique_ptr<XXH64_state_t, decltype(&XXH64_freeState)> state(XXH64_createState(), XXH64_freeState);
  XXH64_reset(state.get(), 0);
  unsigned char size_bytes[8];
  uint64_t u = static_cast<uint64_t>(size);
  // Shifting byte by byte gives little-endian order on any host: size 3 gives the byte 03 and then
  // seven zero bytes.
  for (int i = 0; i < 8; ++i) size_bytes[i] = static_cast<unsigned char>(u >> (8 * i));
  XXH64_update(state.get(), size_bytes, sizeof size_bytes);

  static constexpr size_t kChunk = 64 * 1024;
  auto buf = std::make_unique<unsigned char[]>(kChunk);
  int64_t remaining = kHashedPrefixBytes;
  while (remaining > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kChunk));
    ssize_t n = ::read(fd, buf.get(), want);
    if (n < 0) {
      // A read interrupted by a signal is retried and nothing is counted.
      if (errno == EINTR) continue;
      return Fail(PathError("read", path, errno));
    }
    // End of file. A file shorter than the prefix, or one that has shrunk since its size was
    // taken, is hashed only as far as it goes.
    if (n == 0) break;
    XXH64_update(state.get(), buf.get(), static_cast<size_t>(n));
    remaining -= n;
  }
  return Sprintf("%016x", static_cast<unsigned long long>(XXH64_digest(state.get())));
}

}  // namespace mt::hashutil
