// libmpg123 behind a small reader. Every reader is set up alike (16-bit
// signed stereo output, a mono file doubled onto both channels, mpg123's
// gapless default kept), so that the probe's decoded length equals what
// decoding and streaming deliver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/errors.h"

namespace mt::analysis {

class Mp3Reader {
 public:
  // Opening the file fails with the system's error (`open_failed` set);
  // creating the decoder (which reads up to the first frame) with the cause
  // only, for the caller's context.
  static Result<std::unique_ptr<Mp3Reader>> Open(const std::string& path, bool& open_failed);
  ~Mp3Reader();
  Mp3Reader(const Mp3Reader&) = delete;
  Mp3Reader& operator=(const Mp3Reader&) = delete;

  int SampleRate() const { return sample_rate_; }
  // Walks every frame and returns the decoded length in bytes (4 per
  // stereo frame); 0 when unknown. Meant for probing: the read position is
  // not restored.
  int64_t DecodedBytes();

  enum class End { kMore, kEnd, kError };
  struct Chunk {
    size_t bytes = 0;
    End end = End::kMore;
    Error error;
  };
  // Reads up to `size` bytes of 16-bit little-endian stereo.
  Chunk Read(unsigned char* buf, size_t size);

  struct Impl;

 private:
  Mp3Reader() = default;
  std::unique_ptr<Impl> impl_;
  int sample_rate_ = 0;
};

}  // namespace mt::analysis
