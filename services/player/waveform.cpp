// Peak envelopes, answered from the database cache when the library knows
// the file and its content has not changed.
#include "base/textfmt.h"
#include "services/analysis/peaks.h"
#include "services/player/service.h"

namespace mt::player {

namespace {

WaveformData FromCache(db::CachedWaveform&& c, bool stereo) {
  WaveformData d;
  d.SampleRate = c.SampleRate;
  d.Frames = c.Frames;
  d.Duration = c.Duration;
  d.Buckets = c.Buckets;
  d.Channels = c.Channels;
  d.Min = std::move(c.Min);
  d.Max = std::move(c.Max);
  if (stereo) {
    d.MinL = std::move(c.MinL);
    d.MaxL = std::move(c.MaxL);
    d.MinR = std::move(c.MinR);
    d.MaxR = std::move(c.MaxR);
  }
  d.Cached = true;
  return d;
}

WaveformData FromPeaks(analysis::Waveform&& p) {
  WaveformData d;
  d.SampleRate = p.SampleRate;
  d.Frames = p.Frames;
  d.Duration = p.Duration;
  d.Buckets = p.Buckets;
  d.Channels = p.Channels;
  d.Min = std::move(p.Min);
  d.Max = std::move(p.Max);
  if (p.MinL) d.MinL = std::move(*p.MinL);
  if (p.MaxL) d.MaxL = std::move(*p.MaxL);
  if (p.MinR) d.MinR = std::move(*p.MinR);
  if (p.MaxR) d.MaxR = std::move(*p.MaxR);
  return d;
}

db::CachedWaveform ToCache(const WaveformData& d) {
  db::CachedWaveform c;
  c.SampleRate = d.SampleRate;
  c.Frames = d.Frames;
  c.Duration = d.Duration;
  c.Buckets = d.Buckets;
  c.Channels = d.Channels;
  c.Min = d.Min;
  c.Max = d.Max;
  c.MinL = d.MinL;
  c.MaxL = d.MaxL;
  c.MinR = d.MinR;
  c.MaxR = d.MaxR;
  return c;
}

}  // namespace

Result<WaveformData> Service::Waveform(const std::string& path, int buckets) { return waveform(path, buckets, false); }

Result<WaveformData> Service::WaveformStereo(const std::string& path, int buckets) {
  return waveform(path, buckets, true);
}

// One cache row per file: the mono and stereo envelopes and different
// bucket counts replace each other, and a new content hash makes an old
// row miss.
Result<WaveformData> Service::waveform(const std::string& path, int buckets, bool stereo) {
  if (path.empty()) return Fail("empty path");
  if (auto ok = checkAllowed(path); !ok) return Fail(ok.error());
  const CacheTarget target = resolveCache(path);
  const std::string key = (stereo ? "v4:st:" : "v4:") + target.Hash;
  if (buckets <= 0) buckets = analysis::kDefaultPeakBuckets;

  if (auto hit = cacheGet(target, key, buckets)) return FromCache(std::move(*hit), stereo);

  auto peaks = stereo ? analysis::StreamPeaksStereo(path, buckets) : analysis::StreamPeaks(path, buckets);
  if (!peaks) return Fail(Errorf("waveform: %w", peaks.error()));
  WaveformData d = FromPeaks(std::move(*peaks));
  cachePut(target, key, ToCache(d));
  return d;
}

}  // namespace mt::player
