// Waveform peaks: a whole file summarised as a fixed number of buckets, each
// with the lowest and highest value that fell into it. The file is streamed
// once (stream.h), so memory follows the bucket count, not the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::json {
class Writer;
}

namespace mt::analysis {

struct Waveform {
  int SampleRate = 0;   // the source's (44,100 when it gave none)
  int64_t Frames = 0;   // frames streamed (1 when none)
  double Duration = 0;  // Frames / SampleRate
  int Buckets = 0;
  int Channels = 0;     // the source's
  std::vector<float> Min, Max;  // mono (mean of all channels)
  // First and second channel: present only for stereo peaks of a source
  // with two or more channels.
  std::optional<std::vector<float>> MinL, MaxL, MinR, MaxR;
};

// The JSON form for the user interface: "sampleRate", "frames", "duration",
// "buckets", "channels", "min", "max", then "minL", "maxL", "minR", "maxR"
// when present.
void WriteValue(json::Writer& w, const Waveform& wf);

// Buckets of 0 or less mean 1,200. Failures: the streaming decoder's,
// unchanged; "no audio decoded: PATH" when it never began.
Result<Waveform> StreamPeaks(const std::string& path, int buckets);
Result<Waveform> StreamPeaksStereo(const std::string& path, int buckets);

inline constexpr int kDefaultPeakBuckets = 1'200;

}  // namespace mt::analysis
