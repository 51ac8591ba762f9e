/*
 * Builds the version-2 similarity vector from the spectral pass's per-frame sums, five scalar
 * features and a 12-bin chroma.
 */
#include "services/analysis/embedding.h"

#include <algorithm>

#include "services/analysis/features.h"

namespace mt::analysis {

double clampNorm(double value, double scale) {
  // A zero scale returns 0 instead of dividing; for example, clampNorm(-5, 2) is −2.5, which is
  // limited to −1.
  if (scale == 0) return 0;
  return std::clamp(value / scale, -1.0, 1.0);
}

std::vector<float> assembleEmbeddingV2(const Features& f, const embeddingAccum& acc,
                                       const std::array<double, 12>& chroma) {
  std::vector<float> v(kEmbeddingSize, 0.0f);
  if (acc.frames == 0) return v;
  const double frames = double(acc.frames);
  auto put = [&](int index, double value, double scale) { v[size_t(index)] = float(clampNorm(value, scale)); };
  for (int i = 0; i < kCepstralCount; ++i) {
    const double mean = acc.mfccSum[size_t(i)] / frames;
    // Variance is the mean of squares minus the squared mean, floored at 0 because rounding can
    // make it slightly negative.
    const double var = std::max(0.0, acc.mfccSumSq[size_t(i)] / frames - mean * mean);
    // Coefficient 0 gets wider scales: a mean of −718.4 divided by 200 is −3.6, which is limited
    // to −1.
    put(i, mean, i == 0 ? 200 : 20);
    put(13 + i, var, i == 0 ? 2000 : 50);
  }
  put(26, acc.centSum / frames, 8000);
  put(27, acc.rollSum / frames, 11025);
  put(28, acc.flatSum / frames, 1);
  put(29, acc.bwSum / frames, 6000);
  put(30, f.BPM, 200);
  put(31, f.Attack, 1);
  put(32, f.RMS, 1);
  const double rms_mean = acc.rmsSum / frames;
  put(33, std::max(0.0, acc.rmsSumSq / frames - rms_mean * rms_mean), 0.1);
  put(34, f.ZCR * 2, 1);
  double c = 0;
  for (double x : chroma) c = std::max(c, x);
  if (c > 0) {
    // Chroma is divided by its own peak, so 4 and 2 become 1 and 0.5; an all-zero chroma stays
    // zero.
    for (size_t p = 0; p < 12; ++p) v[35 + p] = float(chroma[p] / c);
  }
  put(47, f.KeyConf, 1);
  return v;
}

}  // namespace mt::analysis
