// A time range of a WAV file as its stored bytes, and the WAV header that
// carries such bytes in the same sample format.
#pragma once

#include <cstdint>
#include <string>

#include "base/errors.h"

namespace mt::player {

// The stored sample format of a WAV file's data.
struct WAVFormat {
  int Channels = 0;
  int SampleRate = 0;
  int BitDepth = 0;
  bool Float = false;  // IEEE float (format code 3), else integer PCM (1)
  int BlockBytes() const { return Channels * (BitDepth / 8); }
};

// The bytes of the frames [start, end) of the file's data, as stored; fewer
// when the data ends first (none when it ends before `start`). The file is
// read from the first wanted frame and never beyond the last.
Result<std::string> readWAVRange(const std::string& path, int64_t data_offset, int64_t data_bytes,
                                 const WAVFormat& format, int64_t start_frame, int64_t end_frame);

// A canonical RIFF header ("fmt " and "data" chunks) for `data_bytes` bytes
// of sample data in `format`; the caller appends the data and, when its
// size is odd, one pad byte.
std::string WAVHeader(const WAVFormat& format, int64_t data_bytes);

}  // namespace mt::player
