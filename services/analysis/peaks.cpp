/*
 * Builds a min/max waveform summary of a decoded audio file. streamAudio calls begin once with the
 * stream's channels, rate and expected frame count, then add for each frame with its mono value
 * and its left and right values. Each frame falls into a bucket by its place within the expected
 * length, and each bucket keeps the smallest and largest value it received. Left and right arrays
 * exist only when stereo peaks were requested and the audio has more than one channel; WriteValue
 * writes them only then.
 */
#include "services/analysis/peaks.h"

#include <algorithm>

#include "base/json.h"
#include "base/textfmt.h"
#include "services/analysis/stream.h"

namespace mt::analysis {
namespace {

// seen marks buckets that already hold a value, so the first value sets both ends instead of being
// compared with the initial 0.
struct peakAccumulator {
  explicit peakAccumulator(int buckets) : min(size_t(buckets)), max(size_t(buckets)), seen(size_t(buckets)) {}
  void Add(size_t b, float v) {
    if (!seen[b]) {
      seen[b] = 1;
      min[b] = v;
      max[b] = v;
      return;
    }
    if (v < min[b]) min[b] = v;
    if (v > max[b]) max[b] = v;
  }
  // Buckets that received nothing read 0 and 0 (they start at 0).
  std::vector<float> min, max;
  std::vector<char> seen;
};

struct peakStream {
  int buckets = 0;
  bool stereo = false;
  bool begun = false;
  int channels = 0;
  int sample_rate = 0;
  int64_t expected = 1;
  int64_t frames = 0;
  std::optional<peakAccumulator> mono, left, right;
};

Result<Waveform> streamPeaks(const std::string& path, int buckets, bool stereo) {
  peakStream ps;
  ps.buckets = buckets <= 0 ? kDefaultPeakBuckets : buckets;
  ps.stereo = stereo;
  auto begin = [&ps](int channels, int rate, int, int64_t expected) {
    ps.begun = true;
    ps.channels = channels;
    ps.sample_rate = rate;
    ps.expected = expected <= 0 ? 1 : expected;
    ps.mono.emplace(ps.buckets);
    if (ps.stereo && channels > 1) {
      ps.left.emplace(ps.buckets);
      ps.right.emplace(ps.buckets);
    }
  };
  auto add = [&ps](float mono, float l, float r) {
    const int64_t f = ps.frames++;
    // Once more frames arrive than expected, the divisor grows with the frame index, so late
    // frames land in the last bucket: with 100 buckets and 1000 expected, frame 1500 gives
    // 1500·100/1501 = 99.
    const int64_t e = f >= ps.expected ? f + 1 : ps.expected;
    // f × buckets fits: a frame count stays far below 2^63 / 2^31.
    int64_t b = f * ps.buckets / e;
    b = std::clamp<int64_t>(b, 0, ps.buckets - 1);
    ps.mono->Add(size_t(b), mono);
    if (ps.left) {
      ps.left->Add(size_t(b), l);
      ps.right->Add(size_t(b), r);
    }
  };
  if (auto st = streamAudio(path, begin, add); !st) return Fail(st.error());
  if (!ps.begun) return Fail(Errorf("no audio decoded: %s", path));
  Waveform wf;
  // A stream that began but delivered no frames still reports one frame, and a missing rate
  // becomes 44100, so the duration never divides by zero.
  wf.Frames = ps.frames > 0 ? ps.frames : 1;
  wf.SampleRate = ps.sample_rate < 1 ? 44'100 : ps.sample_rate;
  wf.Duration = double(wf.Frames) / double(wf.SampleRate);
  wf.Buckets = ps.buckets;
  wf.Channels = ps.channels;
  wf.Min = std::move(ps.mono->min);
  wf.Max = std::move(ps.mono->max);
  if (ps.left) {
    wf.MinL = std::move(ps.left->min);
    wf.MaxL = std::move(ps.left->max);
    wf.MinR = std::move(ps.right->min);
    wf.MaxR = std::move(ps.right->max);
  }
  return wf;
}

}  // namespace

void WriteValue(json::Writer& w, const Waveform& wf) {
  w.BeginObject();
  w.Field("sampleRate", wf.SampleRate);
  w.Field("frames", wf.Frames);
  w.Field("duration", wf.Duration);
  w.Field("buckets", wf.Buckets);
  w.Field("channels", wf.Channels);
  w.Field("min", wf.Min);
  w.Field("max", wf.Max);
  if (wf.MinL) w.Field("minL", *wf.MinL);
  if (wf.MaxL) w.Field("maxL", *wf.MaxL);
  if (wf.MinR) w.Field("minR", *wf.MinR);
  if (wf.MaxR) w.Field("maxR", *wf.MaxR);
  w.EndObject();
}

Result<Waveform> StreamPeaks(const std::string& path, int buckets) { return streamPeaks(path, buckets, false); }

Result<Waveform> StreamPeaksStereo(const std::string& path, int buckets) {
  return streamPeaks(path, buckets, true);
}

}  // namespace mt::analysis
