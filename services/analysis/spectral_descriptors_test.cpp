/*
 * Checks the spectral descriptors, MFCCs, mel scale, mel filterbank and DCT basis against
 * hand-derived values at 22,050 Hz with a 4,096-point transform.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "services/analysis/mel.h"
#include "services/analysis/mfcc.h"
#include "services/analysis/spectral_descriptors.h"

namespace mt::analysis {
namespace {

constexpr int R = 22050, N = 4096;
// About 5.383 Hz per bin, so bin 10 sits near 53.83 Hz.
constexpr double kBin = double(R) / N;

TEST(SpectralDescriptors, ZeroSpectrumIsAllZero) {
  std::vector<double> zero(2048, 0.0);
  EXPECT_EQ(spectralCentroid(zero, R, N), 0);
  EXPECT_EQ(spectralRolloff(zero, R, N, 0.85), 0);
  EXPECT_EQ(spectralFlatness(zero), 0);
  EXPECT_EQ(spectralBandwidth(zero, R, N), 0);
  EXPECT_EQ(spectralFlatness({}), 0);

  auto c = mfcc(zero, melFilterbank(R, N, 26), 13);
  ASSERT_EQ(c.size(), 13u);
  // The expected c[0] is 26 × log(1e-12): every band's log-energy at the floor, summed by a DCT
  // row 0 of ones.
  EXPECT_NEAR(c[0], 26 * std::log(1e-12), 1e-9);
  EXPECT_NEAR(c[0], -718.4, 0.05);
  // Identical band values cancel under each cosine row, so coefficients 1 to 12 are 0.
  for (int i = 1; i < 13; ++i) EXPECT_NEAR(c[size_t(i)], 0, 1e-9) << i;
}

TEST(SpectralDescriptors, SingleBin) {
  std::vector<double> m(2048, 0.0);
  m[10] = 3;
  EXPECT_NEAR(spectralCentroid(m, R, N), 10 * kBin, 1e-9);
  EXPECT_NEAR(spectralCentroid(m, R, N), 53.83, 0.01);
  EXPECT_NEAR(spectralRolloff(m, R, N, 0.85), 10 * kBin, 1e-9);
  EXPECT_NEAR(spectralBandwidth(m, R, N), 0, 1e-9);
  // Every other bin is floored at 1e-12, so the geometric mean is nearly 0.
  EXPECT_LT(spectralFlatness(m), 1e-9);
}

TEST(SpectralDescriptors, FlatSpectrum) {
  std::vector<double> flat(2048, 0.25);
  EXPECT_NEAR(spectralFlatness(flat), 1, 1e-12);
  std::vector<double> four(4, 1.0);
  // The target is 0.85 × 4 = 3.4; the running sum first reaches it at bin 3, where it is 4.
  EXPECT_NEAR(spectralRolloff(four, R, N, 0.85), 3 * kBin, 1e-12);
}

TEST(MelScale, RoundTripsAndKnownEdges) {
  for (double f : {0.0, 100.0, 1000.0, 11025.0}) EXPECT_NEAR(melToHz(hzToMel(f)), f, 1e-9);
  EXPECT_NEAR(hzToMel(11025), 3176.3, 0.1);
}

TEST(MelFilterbank, FirstFilterAndCache) {
  const MelFilterbank& fb = melFilterbank(R, N, 26);
  ASSERT_EQ(fb.size(), 26u);
  ASSERT_EQ(fb[0].size(), 2048u);
  // Edges 0, 77.0, 162.5 Hz: bins 1 to 30 nonzero, peak at bin 14.
  EXPECT_EQ(fb[0][0], 0);
  EXPECT_GT(fb[0][1], 0);
  EXPECT_GT(fb[0][30], 0);
  EXPECT_EQ(fb[0][31], 0);
  size_t peak = 0;
  for (size_t j = 0; j < fb[0].size(); ++j) {
    if (fb[0][j] > fb[0][peak]) peak = j;
  }
  EXPECT_EQ(peak, 14u);
  for (const auto& filter : fb) {
    for (double w : filter) EXPECT_LE(w, 1.0);
  }
  // The same address means a second request with the same arguments returns the cached filterbank.
  EXPECT_EQ(&melFilterbank(R, N, 26), &fb);
}

TEST(DctBasis, UnscaledDct2) {
  const auto& b = dctBasis(13, 26);
  ASSERT_EQ(b.size(), 13u);
  EXPECT_DOUBLE_EQ(b[0][5], 1);
  // Row 1, column 0 is cos(π × (0 + 0.5) × 1 / 26), with no normalising factor.
  EXPECT_NEAR(b[1][0], std::cos(M_PI * 0.5 / 26), 1e-15);
  EXPECT_EQ(&dctBasis(13, 26), &b);
}

}  // namespace
}  // namespace mt::analysis
