// vorbisfile behind a small reader: channels, rate, length and blocks of
// float frames in -1..1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/errors.h"

namespace mt::analysis {

class VorbisReader {
 public:
  // Opening the file fails with the system's error (`open_failed` set);
  // creating the reader with the cause only, for the caller's context.
  static Result<std::unique_ptr<VorbisReader>> Open(const std::string& path, bool& open_failed);
  ~VorbisReader();
  VorbisReader(const VorbisReader&) = delete;
  VorbisReader& operator=(const VorbisReader&) = delete;

  int Channels() const { return channels_; }
  int SampleRate() const { return sample_rate_; }
  int64_t TotalFrames() const;  // 0 when unknown

  // Up to `max_frames` frames; `planes` points at one array per channel.
  // Returns the frame count, 0 at the end, or a failure.
  Result<int> Read(float*** planes, int max_frames);

  struct Impl;

 private:
  VorbisReader() = default;
  std::unique_ptr<Impl> impl_;
  int channels_ = 0;
  int sample_rate_ = 0;
};

}  // namespace mt::analysis
