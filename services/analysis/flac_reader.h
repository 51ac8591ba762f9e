// libFLAC behind a small frame reader: the stream information, then one
// frame per call, its samples interleaved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::analysis {

class FlacReader {
 public:
  // Opens the file and reads its metadata up to the first frame. The
  // failure is the cause only; callers put their own context in front.
  static Result<std::unique_ptr<FlacReader>> Open(const std::string& path);
  ~FlacReader();
  FlacReader(const FlacReader&) = delete;
  FlacReader& operator=(const FlacReader&) = delete;

  int Channels() const { return channels_; }
  int SampleRate() const { return sample_rate_; }
  int BitsPerSample() const { return bits_; }
  uint64_t TotalSamples() const { return total_samples_; }  // per channel; 0 when unknown

  enum class Next { kFrame, kEnd, kError };
  // Decodes the next frame into `interleaved` (for every position channel
  // 0, 1, ...). kEnd at the end of the stream; kError for a damaged frame,
  // a frame whose channel count differs from the stream's, or a stream that
  // ends before the frames it announced, with the reason in `error`.
  Next NextFrame(std::vector<int32_t>& interleaved, Error& error);

  struct Impl;

 private:
  FlacReader() = default;
  std::unique_ptr<Impl> impl_;
  int channels_ = 0;
  int sample_rate_ = 0;
  int bits_ = 0;
  uint64_t total_samples_ = 0;
  uint64_t decoded_ = 0;
};

}  // namespace mt::analysis
