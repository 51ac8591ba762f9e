/*
 * Estimates where a file's high frequencies stop. EstimateQuality takes the spectrogram's average
 * dB per bin and sets a threshold from its median and low percentile. It then finds the highest
 * bin where three adjacent bins reach that threshold, and measures the drop across that bin.
 * classifyCutoff turns cutoff, sharpness and maximum frequency into a label, which a lossless
 * extension with a strong shelf can override.
 */
#include "services/analysis/quality_estimate.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "base/textfmt.h"

namespace mt::analysis {

namespace {

// Example: "a/Song.FLAC" yields ".flac" and matches. "x.wav/track" has its dot before the last
// slash and does not match.
bool IsLosslessExtension(const std::string& path) {
  static const std::array<std::string_view, 4> kLossless = {".wav", ".flac", ".aif", ".aiff"};
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  // Only ASCII A–Z are lowered; any other byte is kept as is.
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return std::find(kLossless.begin(), kLossless.end(), ext) != kLossless.end();
}

double Mean(const std::vector<double>& a, long from, long to) {  // [from, to)
  // An empty range returns -120. If the cut is the last bin, the "above" side is empty and the
  // drop becomes below + 120.
  if (to <= from) return -120;
  double s = 0;
  for (long i = from; i < to; ++i) s += a[size_t(i)];
  return s / double(to - from);
}

}  // namespace

// F is the highest frequency of the file, its Nyquist. Below 20 kHz, only the cutoff relative to F
// matters. For example, F 16,000 and f 15,000 (≥ 14,400) give "Full spectrum".
CutoffClass classifyCutoff(bool sharp, double f, double F) {
  const double k = f / 1000.0;
  if (F < 20000 && f >= 0.9 * F) {
    return {"Full spectrum", Sprintf("Content reaches %.1f kHz, the limit of this %.0f kHz sample rate.", k, 2 * F / 1000.0)};
  }
  if (F < 20000) {
    return {Sprintf("Band-limited (%.1f kHz)", k),
            Sprintf("Content stops at %.1f kHz, well below this file's %.1f kHz Nyquist.", k, F / 1000.0)};
  }
  // The tiers are tested from the top, so the first match wins. For example, a sharp f of 19,500
  // gives "~256 kbps".
  if (sharp) {
    if (f >= 21000) return {"Full spectrum", Sprintf("Content up to %.1f kHz — consistent with lossless.", k)};
    if (f >= 20000) {
      return {"~320 kbps", Sprintf("Sharp shelf at %.1f kHz — consistent with 320 kbps MP3 or a high VBR setting.", k)};
    }
    if (f >= 19000) return {"~256 kbps", Sprintf("Sharp shelf at %.1f kHz — consistent with 256 kbps.", k)};
    if (f >= 18000) return {"~192 kbps", Sprintf("Sharp shelf at %.1f kHz — consistent with 192 kbps.", k)};
    if (f >= 16500) return {"~160 kbps", Sprintf("Sharp shelf at %.1f kHz — consistent with 160 kbps.", k)};
    if (f >= 15000) return {"~128 kbps", Sprintf("Heavy shelf at %.1f kHz — consistent with 128 kbps.", k)};
    if (f >= 11000) return {"96 kbps or lower", Sprintf("Heavy shelf at %.1f kHz — consistent with 96 kbps or less.", k)};
    return {Sprintf("Band-limited (%.1f kHz)", k),
            Sprintf("Almost nothing above %.1f kHz — a very low bitrate source, or deliberately filtered material.", k)};
  }
  // Without a sharp shelf, content above 19 kHz counts as full spectrum. Anything lower is only
  // described as fading, never labelled as a bitrate.
  if (f >= 19000) {
    return {"Full spectrum",
            Sprintf("Content to %.1f kHz with a gradual rolloff and no encoder shelf — consistent with lossless.", k)};
  }
  return {"No codec shelf",
          Sprintf("Content fades out gradually by %.1f kHz. There is no brick-wall shelf, so this is not obviously a "
                  "lossy source — the material may simply be dull or filtered.",
                  k)};
}

QualityEstimate EstimateQuality(const Spectrogram* s, const std::string& path) {
  QualityEstimate q;
  // A missing spectrogram, an empty average or a bin width of 0 or less returns the default
  // estimate with an empty Quality.
  if (s == nullptr || s->AvgDb.empty() || s->BinHz <= 0) return q;
  const std::vector<double>& a = s->AvgDb;
  const long n = long(a.size());
  std::vector<double> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  // If even the loudest bin is within 1 dB of the spectrogram's floor, there is no signal worth
  // searching.
  if (sorted.back() <= s->MinDb + 1) {
    q.Quality = "Silent";
    q.Detail = "No measurable signal.";
    return q;
  }
  // The median and the 2nd percentile (index n / 50) of the bin levels.
  const double med = sorted[size_t(n / 2)];
  const double low = sorted[size_t(n / 50)];
  // Example: median -50 and low -70 give a floor of max(-90, -60) = -60 and a threshold of
  // min(-60, -56) = -60. Median -60 and low -110 give -100.
  const double floor = std::max(med - 40, low + 10);
  const double threshold = std::min(floor, med - 6);
  long cut = -1;
  // Scanning down from the top and requiring three adjacent bins ignores isolated spikes. Stopping
  // at 2 keeps i − 2 valid, and fewer than three bins never match.
  for (long i = n - 1; i >= 2; --i) {
    if (a[size_t(i)] >= threshold && a[size_t(i - 1)] >= threshold && a[size_t(i - 2)] >= threshold) {
      cut = i;
      break;
    }
  }
  // No run of three bins reaches the threshold.
  if (cut < 0) {
    q.Quality = "Unknown";
    q.Detail = "Spectrum too sparse to judge.";
    return q;
  }
  // The cutoff is the upper edge of the bin: with 50 Hz bins, cut 319 gives 16,000 Hz.
  q.CutoffHz = double(cut + 1) * s->BinHz;
  // The window is about 1.5 kHz of bins and never fewer than 4: 30 bins at 50 Hz, 4 at 500 Hz.
  const long g = std::max(4L, long(1500.0 / s->BinHz));
  // "Below" averages up to g bins ending just under the cut. "Above" averages up to g bins after
  // it, clipped at the top bin.
  const double below = Mean(a, std::max(0L, cut - g), cut);
  const double above = Mean(a, cut + 1, std::min(n, cut + g + 1));
  q.DropDb = below - above;
  // With a maximum of 22,050 Hz, a sharp shelf needs a cutoff under 21,719 Hz and a drop over 25
  // dB.
  q.Sharp = q.CutoffHz < 0.985 * s->MaxFreq && q.DropDb > 25;
  CutoffClass c = classifyCutoff(q.Sharp, q.CutoffHz, s->MaxFreq);
  q.Quality = c.label;
  q.Detail = c.detail;
  // The override asks for more than Sharp does: a drop of at least 35 dB, at least 30 s of audio,
  // and a cutoff between 10 kHz and 93% of the maximum. The replaced label is kept in the detail
  // text.
  if (IsLosslessExtension(path) && q.Sharp && q.DropDb >= 35 && s->Duration >= 30 && q.CutoffHz > 10000 &&
      q.CutoffHz < 0.93 * s->MaxFreq) {
    q.Suspicious = true;
    q.Quality = "Possible fake lossless";
    q.Detail = Sprintf("Lossless container with a %.1f kHz encoder shelf — likely transcoded from a lossy source (%s).",
                       q.CutoffHz / 1000.0, c.label);
  }
  return q;
}

}  // namespace mt::analysis
