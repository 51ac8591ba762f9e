// The spectral pass of the feature pipeline: timbre statistics over
// 4,096-point Hann frames every 2,048 samples, the plain chroma, and the
// brightness (mean centroid of every other frame).
#pragma once

#include <array>
#include <span>

namespace mt::analysis {

inline constexpr int kCepstralCount = 13;
inline constexpr int kMelBands = 26;

// Sums over the analysis frames of one file.
struct embeddingAccum {
  std::array<double, kCepstralCount> mfccSum{};
  std::array<double, kCepstralCount> mfccSumSq{};
  double centSum = 0;  // spectral centroid, Hz
  double rollSum = 0;  // 85 % roll-off, Hz
  double flatSum = 0;
  double bwSum = 0;  // spectral bandwidth, Hz
  double rmsSum = 0;
  double rmsSumSq = 0;
  int frames = 0;
};

struct SpectralPassResult {
  embeddingAccum accum;
  std::array<double, 12> chroma{};  // 0 = C … 11 = B
  double brightness = 0;            // Hz
};

// A signal of 1 to 4,095 samples is one zero-padded frame windowed over
// its own length; an empty one gives no frame.
SpectralPassResult spectralPass(std::span<const double> x, int sample_rate);

}  // namespace mt::analysis
