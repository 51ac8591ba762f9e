/*
 * Analyses a signal in overlapping 4,096-sample Hann frames: each frame's magnitude spectrum adds
 * to running sums of MFCCs, four spectral descriptors and RMS, adds squared magnitudes into twelve
 * pitch classes through a bin-to-class table, and on even-numbered frames contributes its centroid
 * to the brightness mean.
 */
#include "services/analysis/spectral_pass.h"

#include <algorithm>
#include <vector>

#include "services/analysis/chroma.h"
#include "services/analysis/fft.h"
#include "services/analysis/mel.h"
#include "services/analysis/mfcc.h"
#include "services/analysis/spectral_descriptors.h"
#include "services/analysis/time_domain.h"
#include "services/analysis/window.h"

namespace mt::analysis {

namespace {

constexpr int kFrame = 4096;
constexpr size_t kHop = 2048;

void AccumulateFrame(embeddingAccum& acc, std::vector<double>& coeffs, std::span<const double> s,
                     std::span<const double> m, const MelFilterbank& fb, const MelFilterRanges& ranges, int rate) {
  // Writes kCepstralCount coefficients into the reused coeffs buffer, using the filterbank's
  // precomputed ranges.
  mfccInto(coeffs, m, fb, kCepstralCount, &ranges);
  for (int i = 0; i < kCepstralCount; ++i) {
    acc.mfccSum[size_t(i)] += coeffs[size_t(i)];
    // Sums and sums of squares, together with the frame count, let a mean and variance be derived
    // later without keeping the frames.
    acc.mfccSumSq[size_t(i)] += coeffs[size_t(i)] * coeffs[size_t(i)];
  }
  acc.centSum += spectralCentroid(m, rate, kFrame);
  acc.rollSum += spectralRolloff(m, rate, kFrame, 0.85);
  acc.flatSum += spectralFlatness(m);
  acc.bwSum += spectralBandwidth(m, rate, kFrame);
  const double r = rms(s);
  acc.rmsSum += r;
  acc.rmsSumSq += r * r;
  acc.frames += 1;
}

void AddChroma(std::array<double, 12>& chroma, std::span<const double> m, const std::vector<int8_t>& table) {
  const size_t len = std::min(table.size(), m.size());
  for (size_t i = 0; i < len; ++i) {
    // Bins mapped to -1 belong to no pitch class; the length bound covers a table and a spectrum
    // of different sizes.
    if (table[i] != -1) chroma[size_t(table[i])] += m[i] * m[i];
  }
}

}  // namespace

SpectralPassResult spectralPass(std::span<const double> x, int sample_rate) {
  SpectralPassResult out;
  const MelFilterbank& fb = melFilterbank(sample_rate, kFrame, kMelBands);
  const std::vector<int8_t>& table = chromaBinTable(sample_rate, kFrame);
  if (x.empty()) return out;
  const MelFilterRanges ranges = melFilterRanges(fb);
  std::vector<double> mag;
  std::vector<double> coeffs;
  if (x.size() >= size_t(kFrame)) {
    static const std::vector<double> window = hann(kFrame);
    double bright_sum = 0;
    int bright_count = 0;
    size_t index = 0;
    // Example: 10,000 samples give frames starting at 0, 2,048 and 4,096; the next would end at
    // 10,240, so samples from 8,192 onward fall in no frame.
    for (size_t start = 0; start + kFrame <= x.size(); start += kHop, ++index) {
      std::span<const double> frame = x.subspan(start, kFrame);
      magnitudeSpectrumInto(mag, frame, window);
      AccumulateFrame(out.accum, coeffs, frame, mag, fb, ranges, sample_rate);
      AddChroma(out.chroma, mag, table);
      if (index % 2 == 0) {
        const double c = spectralCentroid(mag, sample_rate, kFrame);
        // Frames with centroid 0, such as silent ones, are left out of the brightness mean.
        if (c > 0) {
          bright_sum += c;
          ++bright_count;
        }
      }
    }
    out.brightness = bright_count > 0 ? bright_sum / double(bright_count) : 0.0;
  } else {
    std::vector<double> frame(kFrame, 0.0);
    std::copy(x.begin(), x.end(), frame.begin());
    const std::vector<double> window = hann(x.size());
    for (size_t i = x.size(); i < frame.size(); ++i) frame[i] = 0.0;
    // The window covers the signal; the padding beyond it is zero anyway.
    magnitudeSpectrumInto(mag, frame, window);
    // RMS is taken over the real samples only, not the zero padding.
    AccumulateFrame(out.accum, coeffs, x, mag, fb, ranges, sample_rate);
    AddChroma(out.chroma, mag, table);
    out.brightness = spectralCentroid(mag, sample_rate, kFrame);
  }
  return out;
}

}  // namespace mt::analysis
