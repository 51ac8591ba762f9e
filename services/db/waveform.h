// A cached waveform envelope of one sample (or track): minimum and maximum
// per bucket for the mono mix and, where computed, per stereo channel.
#pragma once

#include <cstdint>
#include <vector>

namespace mt::db {

struct CachedWaveform {
  int SampleRate = 0;
  int64_t Frames = 0;
  double Duration = 0;
  int Buckets = 0;
  int Channels = 1;
  std::vector<float> Min, Max;
  std::vector<float> MinL, MaxL;  // empty when not computed
  std::vector<float> MinR, MaxR;
};

}  // namespace mt::db
