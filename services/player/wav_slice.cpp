/*
 * Reads a frame range of a WAV data chunk straight from the file with pread, and builds a 44-byte
 * canonical header for such bytes, so a trimmed file is that header followed by copied bytes.
 * Header integers are written little-endian through PutLE.
 */
#include "services/player/wav_slice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mt::player {

namespace {

// Appends the low n bytes of v, least significant byte first.
void PutLE(std::string& s, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}

}  // namespace

Result<std::string> readWAVRange(const std::string& path, int64_t data_offset, int64_t data_bytes,
                                 const WAVFormat& format, int64_t start_frame, int64_t end_frame) {
  const int64_t block = format.BlockBytes();
  if (block <= 0) return Fail("invalid sample format");
  // Only whole blocks count as frames: 1001 data bytes of 16-bit stereo (block 4) give 250 frames,
  // and end_frame is capped there.
  const int64_t frames = data_bytes / block;
  end_frame = std::min(end_frame, frames);
  std::string out;
  if (start_frame >= end_frame) return out;

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  out.resize(static_cast<size_t>((end_frame - start_frame) * block));
  size_t done = 0;
  const off_t first = static_cast<off_t>(data_offset + start_frame * block);
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, first + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Fail(PathError("read", path, err));
    }
    if (n == 0) break;  // the file is shorter than its header said
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // A read that ends mid-frame is cut back to whole frames: 10 bytes read with block 4 leave 8.
  out.resize(done - done % static_cast<size_t>(block));
  return out;
}

std::string WAVHeader(const WAVFormat& format, int64_t data_bytes) {
  const int64_t block = format.BlockBytes();
  std::string h = "RIFF";
  // The RIFF size counts "WAVE" (4), the fmt chunk (8+16), the data chunk header (8), the data,
  // and one pad byte when the data is odd: 1001 data bytes give 1038.
  PutLE(h, uint64_t(4 + 24 + 8 + data_bytes + (data_bytes & 1)), 4);
  h += "WAVEfmt ";
  PutLE(h, 16, 4);
  PutLE(h, format.Float ? 3 : 1, 2);
  PutLE(h, uint64_t(format.Channels), 2);
  PutLE(h, uint64_t(format.SampleRate), 4);
  // Byte rate is rate times block: 44100 Hz stereo 16-bit gives 176400.
  PutLE(h, uint64_t(format.SampleRate) * uint64_t(block), 4);
  PutLE(h, uint64_t(block), 2);
  PutLE(h, uint64_t(format.BitDepth), 2);
  h += "data";
  PutLE(h, uint64_t(data_bytes), 4);
  return h;
}

}  // namespace mt::player
