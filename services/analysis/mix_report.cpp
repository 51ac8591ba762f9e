/*
 * Measures a short audio file in one streaming pass. After size, kind and probed-duration checks,
 * streamAudio reports the format once, which sets the rate, channels and band list. It then hands
 * each frame's mono, left and right samples to a callback that accumulates sums of squares, the
 * cross product and the peak, and keeps the last 8192 samples of each in rings. Once the rings are
 * full, every 2048 frames the Hann-windowed spectrum is added into per-band power. At the end the
 * sums become dB levels, crest, correlation and band RMS.
 */
#include "services/analysis/mix_report.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/files.h"
#include "base/json.h"
#include "base/textfmt.h"
#include "services/analysis/fft.h"
#include "services/analysis/probe.h"
#include "services/analysis/stream.h"
#include "services/analysis/window.h"

namespace mt::analysis {

namespace {

constexpr int64_t kMaxBytes = 128LL * 1024 * 1024;
constexpr int kMaxSeconds = 120;
constexpr size_t kFrame = 8192;
// A hop of a quarter frame makes successive analyses overlap by 75%.
constexpr int64_t kHop = 2048;
// Lower band edges; each band runs to the next edge or to the Nyquist frequency.
constexpr std::array<int, 10> kEdges = {20, 60, 120, 250, 500, 1000, 2000, 4000, 8000, 16000};

}  // namespace

double levelDB(double amplitude) {
  // The negated test also catches NaN. Values below −120 are clamped too: 1e-9 gives −180,
  // reported as −120.
  if (!(amplitude > 0)) return -120;
  return std::max(-120.0, 20.0 * std::log10(amplitude));
}

std::vector<MixBand> mixBands(int sample_rate) {
  std::vector<MixBand> bands;
  const double nyquist = double(sample_rate) / 2;
  for (size_t i = 0; i < kEdges.size(); ++i) {
    // At 22050 Hz the Nyquist is 11025, so 16000 stops the loop: 9 bands, the last 8000–11025.
    if (!(double(kEdges[i]) < nyquist)) break;
    int high = i + 1 < kEdges.size() ? std::min(kEdges[i + 1], int(nyquist)) : int(nyquist);
    bands.push_back({kEdges[i], high, -120});
  }
  return bands;
}

void WriteValue(json::Writer& w, const MixBand& b) {
  w.BeginObject();
  w.Field("lowHz", b.LowHz);
  w.Field("highHz", b.HighHz);
  w.Field("rmsDbfs", b.RMSdBFS);
  w.EndObject();
}

void WriteValue(json::Writer& w, const MixReport& r) {
  w.BeginObject();
  w.Field("sampleRate", r.SampleRate);
  w.Field("channels", r.Channels);
  w.Field("durationSeconds", r.DurationSeconds);
  w.Field("rmsDbfs", r.RMSdBFS);
  w.OptionalField("monoFoldDownDbfs", r.MonoFoldDownDBFS);
  w.Field("samplePeakDbfs", r.SamplePeakdBFS);
  w.Field("crestDb", r.CrestdB);
  w.OptionalField("stereoCorrelation", r.StereoCorrelation);
  w.Field("bands", r.Bands);
  w.EndObject();
}

Result<MixReport> AnalyzeMix(const std::string& path) {
  auto size = files::FileSize(path);  // the file system's failure, unchanged
  if (!size) return Fail(size.error());
  // A directory fails here, before probing.
  if (files::KindOf(path) != files::Kind::kFile || *size > kMaxBytes) {
    return Fail(Sprintf("mix analysis requires a regular file of at most %d MiB", 128));
  }
  auto probe = ProbeInfo(path);
  if (!probe) return Fail(probe.error());
  if (!(probe->TotalDuration > 0) || probe->TotalDuration > kMaxSeconds) {
    return Fail(Sprintf("mix analysis requires a known duration between 0 and %d seconds", kMaxSeconds));
  }

  // Shared by every call; power is the window's energy, used to normalise each bin.
  static const std::vector<double> window = hann(kFrame);
  double power = 0;
  for (double v : window) power += v * v;
  std::vector<double> ring_m(kFrame, 0.0), ring_l(kFrame, 0.0), ring_r(kFrame, 0.0), frame(kFrame), mag;
  size_t pos = 0;
  int64_t n = 0;
  double sum_m = 0, sum_l = 0, sum_r = 0, sum_lr = 0, peak = 0;
  MixReport rep;
  std::vector<double> acc;

  auto analyse = [&](const std::vector<double>& ring, double weight) {
    // pos is the next write slot, which holds the oldest sample, so the frame runs oldest to
    // newest.
    for (size_t i = 0; i < kFrame; ++i) frame[i] = ring[(pos + i) % kFrame];
    magnitudeSpectrumInto(mag, frame, window);
    // Skips DC and the Nyquist bin. At 44100 Hz bins are ≈5.38 Hz apart, and bins outside every
    // band are dropped.
    for (size_t k = 1; k < kFrame / 2; ++k) {
      const double f = double(rep.SampleRate) * double(k) / double(kFrame);
      for (size_t b = 0; b < rep.Bands.size(); ++b) {
        if (double(rep.Bands[b].LowHz) <= f && f < double(rep.Bands[b].HighHz)) {
          // Doubling for the one-sided spectrum and dividing by N·Σw² makes a band's summed bins
          // its share of the mean square. Stereo weights of 0.5 average the two channels.
          acc[b] += 2.0 * weight * mag[k] * mag[k] / (double(kFrame) * power);
          break;
        }
      }
    }
  };

  auto r = streamAudio(
      path,
      [&](int channels, int rate, int, int64_t) {
        rep.SampleRate = rate;
        rep.Channels = channels;
        rep.Bands = mixBands(rate);
        // acc must match the band count before any sample arrives, since analyse indexes it by
        // band.
        acc.assign(rep.Bands.size(), 0.0);
      },
      [&](float mono, float left, float right) {
        const double m = mono, l = left, rr = right;
        sum_m += m * m;
        peak = std::max(peak, std::abs(m));
        // With two channels the peak covers the mono, left and right samples.
        if (rep.Channels >= 2) {
          sum_l += l * l;
          sum_r += rr * rr;
          sum_lr += l * rr;
          peak = std::max({peak, std::abs(l), std::abs(rr)});
        }
        ring_m[pos] = m;
        ring_l[pos] = l;
        ring_r[pos] = rr;
        pos = (pos + 1) % kFrame;
        ++n;
        // Analyses happen at n = 8192, 10240, …. For 20000 frames that is at 8192 through 18432,
        // six in all.
        if (n >= int64_t(kFrame) && (n - int64_t(kFrame)) % kHop == 0) {
          if (rep.Channels >= 2) {
            analyse(ring_l, 0.5);
            analyse(ring_r, 0.5);
          } else {
            analyse(ring_m, 1.0);
          }
        }
      });
  if (!r) return Fail(r.error());
  // Rechecked after decoding, because the decoded length can differ from the probe's; 0.1 s of
  // slack.
  if (n < int64_t(kFrame) || rep.SampleRate <= 0 || double(n) / double(rep.SampleRate) > 120.1) {
    return Fail(Sprintf("mix analysis requires at least %d frames and at most %d seconds", int(kFrame), kMaxSeconds));
  }
  const double frames = double(n);
  rep.DurationSeconds = frames / double(rep.SampleRate);
  rep.RMSdBFS = levelDB(std::sqrt(sum_m / frames));
  if (rep.Channels >= 2) {
    // Stereo replaces the level with the mean of both channels' squares, and the mono level
    // becomes the fold-down.
    rep.RMSdBFS = levelDB(std::sqrt((sum_l + sum_r) / (2 * frames)));
    rep.MonoFoldDownDBFS = levelDB(std::sqrt(sum_m / frames));
  }
  rep.SamplePeakdBFS = levelDB(peak);
  // Silence gives −120 − (−120) = 0.
  rep.CrestdB = rep.SamplePeakdBFS - rep.RMSdBFS;
  if (rep.Channels >= 2 && sum_l > 0 && sum_r > 0) {
    // Clamping absorbs rounding just beyond ±1; a silent channel leaves no correlation.
    rep.StereoCorrelation = std::clamp(sum_lr / std::sqrt(sum_l * sum_r), -1.0, 1.0);
  }
  // Counts analyses on the same schedule as the callback, so acc is averaged per analysis.
  const double analyses = double((n - int64_t(kFrame)) / kHop + 1);
  for (size_t b = 0; b < rep.Bands.size(); ++b) rep.Bands[b].RMSdBFS = levelDB(std::sqrt(acc[b] / analyses));
  return rep;
}

}  // namespace mt::analysis
