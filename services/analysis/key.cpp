/*
 * Estimates a musical key from audio. An 8192-sample Hann-windowed FFT frame slides over the
 * samples with a hop of 4096, and spectral peaks are folded into a 12-class chroma and a bass
 * pitch-class histogram. A table built per (rate, frame size) maps each FFT bin to up to six
 * pitch-class contributions, one for each harmonic the bin could be. Each frame counts in
 * proportion to one minus its spectral flatness, so noise-like frames count little or not at all.
 * The chroma is then correlated with all 24 rotated major and minor profiles, with a small bass
 * bonus per tonic.
 */
#include "services/analysis/key.h"

#include <algorithm>
#include <cmath>

#include "services/analysis/bin_table_cache.h"
#include "services/analysis/chroma.h"
#include "services/analysis/fft.h"
#include "services/analysis/key_notation.h"
#include "services/analysis/window.h"

namespace mt::analysis {

namespace {

// Entry i weights the pitch class i semitones above the tonic; detectKeyWithBass rotates these
// profiles to each tonic.
constexpr PitchProfile kMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr PitchProfile kMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

constexpr size_t kFrame = 8192;
constexpr size_t kHop = 4096;

// Linear between 2.2 at 40 Hz and 1.0 at 300 Hz: 170 Hz gives 1 + 1.2×130/260 = 1.6.
double BassEmphasis(double g) {
  if (g >= 300.0) return 1.0;
  if (g <= 40.0) return 2.2;
  return 1.0 + 1.2 * (300.0 - g) / 260.0;
}

KeyBinTable BuildKeyBinTable(int rate, int n) {
  const size_t half = n > 0 ? size_t(n / 2) : 0;
  KeyBinTable t(half);
  for (size_t i = 0; i < half; ++i) {
    // Bin frequency: at 44100 Hz with n=8192, bin 100 is about 538 Hz.
    const double f = double(i) * double(rate) / double(n);
    if (f < 30.0 || f > 5000.0) continue;
    // The bin is read in turn as harmonic j of a fundamental g = f/j, weighted 1/j and
    // bass-emphasised; this stops once g falls below 30 Hz.
    for (int j = 1; j <= 6; ++j) {
      const double g = f / double(j);
      if (g < 30.0) break;
      // h is a fractional MIDI note, and its fraction splits the weight between two neighbouring
      // classes. For g=450 Hz, h≈69.39, so lo=9 gets 0.61a and hi=10 gets 0.39a.
      const double h = 69.0 + 12.0 * std::log2(g / 440.0);
      const double m = std::floor(h);
      const double d = h - m;
      const int lo = ((int(m) % 12) + 12) % 12;
      const int hi = (lo + 1) % 12;
      const double a = (1.0 / double(j)) * BassEmphasis(g);
      t[i].push_back({int8_t(lo), int8_t(hi), (1.0 - d) * a, d * a});
    }
  }
  return t;
}

void Accumulate(std::span<const double> mag, const KeyBinTable& table, const std::vector<int8_t>& bass_table,
                KeyChroma& acc) {
  const size_t l = std::min(mag.size(), table.size());
  // A perfectly flat band gives t=0, and the whole frame is skipped.
  const double t = 1.0 - bandFlatness(mag.first(l), table);
  if (t <= 0) return;
  // Only local peaks count: strictly above the left neighbour and not below the right one. Bin 0
  // and the last bin are never tested, so i±1 stay in range.
  for (size_t i = 1; i + 2 <= l; ++i) {
    if (table[i].empty()) continue;
    if (!(mag[i] > mag[i - 1] && mag[i] >= mag[i + 1])) continue;
    const double a = mag[i] * t;
    for (const keyBinContrib& c : table[i]) {
      acc.chroma[size_t(c.lo_class)] += c.lo_weight * a;
      acc.chroma[size_t(c.hi_class)] += c.hi_weight * a;
    }
    // -1 marks a bin with no bass pitch class.
    if (i < bass_table.size() && bass_table[i] != -1) acc.bass[size_t(bass_table[i])] += a;
  }
}

}  // namespace

const KeyBinTable& keyBinTable(int rate, int n) {
  static auto* cache = new BinTableCache<KeyBinTable>();
  return cache->Get(rate, n, BuildKeyBinTable);
}

double bandFlatness(std::span<const double> magnitudes, const KeyBinTable& table) {
  const size_t l = std::min(magnitudes.size(), table.size());
  double logs = 0;
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < l; ++i) {
    if (table[i].empty()) continue;
    // The tiny offset keeps the log finite for zero bins.
    const double a = magnitudes[i] + 1e-12;
    logs += std::log(a);
    sum += a;
    ++count;
  }
  // With no table bins the band counts as fully flat, which makes Accumulate skip the frame.
  if (count == 0 || sum <= 0) return 1.0;
  // Geometric mean over arithmetic mean: 1 for equal bins, near 0 when one bin dominates. Two bins
  // of 1 and 4 give 2/2.5 = 0.8.
  const double f = std::exp(logs / double(count)) / (sum / double(count));
  return std::clamp(f, 0.0, 1.0);
}

KeyChroma keyChromaFull(std::span<const double> samples, int sample_rate) {
  KeyChroma acc;
  if (samples.empty() || sample_rate <= 0) return acc;
  const KeyBinTable& table = keyBinTable(sample_rate, int(kFrame));
  const std::vector<int8_t>& bass = bassPCTable(sample_rate, int(kFrame));
  std::vector<double> mag;
  if (samples.size() >= kFrame) {
    static const std::vector<double> window = hann(kFrame);
    // Only whole frames are analysed, so a tail shorter than kFrame is ignored: 20000 samples give
    // frames at 0, 4096 and 8192.
    for (size_t start = 0; start + kFrame <= samples.size(); start += kHop) {
      magnitudeSpectrumInto(mag, samples.subspan(start, kFrame), window);
      Accumulate(mag, table, bass, acc);
    }
  } else {
    // Short input gets a window of its own length and zero padding up to kFrame, so the same bin
    // tables still apply.
    std::vector<double> frame(kFrame, 0.0);
    std::copy(samples.begin(), samples.end(), frame.begin());
    const std::vector<double> window = hann(samples.size());  // zeros beyond: padding
    for (size_t i = 0; i < kFrame; ++i) frame[i] *= i < window.size() ? window[i] : 0.0;
    magnitudeSpectrumInto(mag, frame);
    Accumulate(mag, table, bass, acc);
  }
  return acc;
}

double pearson(const PitchProfile& x, const PitchProfile& y) {
  double mx = 0, my = 0;
  for (size_t i = 0; i < 12; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= 12.0;
  my /= 12.0;
  double num = 0, sx = 0, sy = 0;
  for (size_t i = 0; i < 12; ++i) {
    const double dx = x[i] - mx;
    const double dy = y[i] - my;
    num += dx * dy;
    sx += dx * dx;
    sy += dy * dy;
  }
  // A constant profile has no variance, and it scores 0 instead of dividing by zero.
  if (sx == 0 || sy == 0) return 0;
  return num / std::sqrt(sx * sy);
}

KeyResult detectKeyWithBass(const PitchProfile& chroma, const PitchProfile& bass) {
  double total = 0;
  for (double v : chroma) total += v;
  // Silence yields the default result.
  if (total == 0) return {};
  double bass_sum = 0;
  for (double v : bass) bass_sum += v;

  double best = -2;
  int best_tonic = 0;
  bool best_minor = false;
  std::array<double, 12> per_tonic{};
  for (int k = 0; k < 12; ++k) {
    PitchProfile maj, min;
    for (int l = 0; l < 12; ++l) {
      // maj[l] = kMajor[(l−k) mod 12] moves the profile's tonic entry onto class k.
      maj[size_t(l)] = kMajor[size_t(((l - k) % 12 + 12) % 12)];
      min[size_t(l)] = kMinor[size_t(((l - k) % 12 + 12) % 12)];
    }
    // A bonus of up to 0.2, in proportion to the bass energy share at this tonic.
    const double b = bass_sum > 0 ? 0.2 * bass[size_t(k)] / bass_sum : 0.0;
    const double smaj = pearson(chroma, maj) + b;
    const double smin = pearson(chroma, min) + b;
    per_tonic[size_t(k)] = std::max(smaj, smin);
    if (smaj > best) {
      best = smaj;
      best_tonic = k;
      best_minor = false;
    }
    if (smin > best) {
      best = smin;
      best_tonic = k;
      best_minor = true;
    }
  }
  KeyResult r{pitchClassName(best_tonic), best_minor ? "minor" : "major", 0.0};
  if (best > 0) {
    double c = -2;
    for (int k = 0; k < 12; ++k) {
      if (k != best_tonic) c = std::max(c, per_tonic[size_t(k)]);
    }
    // Confidence is the lead over the best other tonic relative to the best score: best 0.8 with
    // runner-up 0.6 gives 0.25.
    r.Confidence = std::clamp((best - c) / std::max(best, 1e-6), 0.0, 1.0);
  }
  return r;
}

}  // namespace mt::analysis
