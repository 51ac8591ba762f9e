// Conversion of the M4A family (".m4a", ".m4b", ".aac", ".mp4") to a
// temporary 16-bit WAV file by an outside converter found on $PATH:
// "afconvert" when present, else "ffmpeg". The converter keeps the source's
// rate and channel count.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::analysis {

// A converter for one conversion.
struct transcoder {
  std::string path;  // as the $PATH search found it
  std::string name;  // "afconvert" or "ffmpeg"
  std::function<std::vector<std::string>(const std::string& in, const std::string& out)> args;
};

// Searches $PATH on every call (nothing is cached); fails with
// ErrUnsupportedFormat itself when neither converter is found.
Result<transcoder> resolveTranscoder();

// The converted file. It is deleted when the object goes away, so the
// clean-up runs on every path of the caller.
class ConvertedWAV {
 public:
  explicit ConvertedWAV(std::string path) : path_(std::move(path)) {}
  ConvertedWAV(ConvertedWAV&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ConvertedWAV& operator=(ConvertedWAV&&) = delete;
  ConvertedWAV(const ConvertedWAV&) = delete;
  ~ConvertedWAV();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// How long one converter run may take before its process group is killed.
inline constexpr std::chrono::minutes kConverterTimeLimit{10};

// Converts `path` into a new "marrowtide-*.wav" in the temporary folder.
// Failures: "m4a decode: no transcoder (install ffmpeg): unsupported
// format" (matching ErrUnsupportedFormat), "m4a decode: temp file: ...",
// "m4a decode: NAME: RUN ERROR: OUTPUT". A failure leaves no file behind.
Result<ConvertedWAV> transcodeToWAV(const std::string& path);

}  // namespace mt::analysis
