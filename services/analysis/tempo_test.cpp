#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "services/analysis/tempo.h"

namespace mt::analysis {
namespace {

constexpr int R = 22050;

// Short noise bursts (clicks) at every beat of `bpm` for `seconds`.
std::vector<double> Clicks(double bpm, double seconds, unsigned seed = 1) {
  std::vector<double> x(size_t(seconds * R), 0.0);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  const double period = 60.0 / bpm * R;
  for (double t = 0; t < double(x.size()); t += period) {
    for (size_t i = 0; i < 400 && size_t(t) + i < x.size(); ++i) x[size_t(t) + i] = 0.8 * u(rng) * std::exp(-double(i) / 80);
  }
  return x;
}

TEST(OnsetEnvelope, LengthAndRate) {
  EXPECT_TRUE(onsetEnvelope(std::vector<double>(2047, 0.1), R).values.empty());
  OnsetEnvelope e = onsetEnvelope(std::vector<double>(3072, 0.0), R);
  // Frames at 0, 256, … 2048: 9 frames, 8 values.
  EXPECT_EQ(e.values.size(), 8u);
  EXPECT_NEAR(e.frame_rate, 86.1328125, 1e-12);
}

TEST(DetectBPM, TooShortOrEmptyOrSilentHasNoTempo) {
  const std::vector<std::vector<double>> inputs = {
      {}, std::vector<double>(2047, 0.5), Clicks(120, 7935.0 / R), std::vector<double>(2 * R, 0.0)};
  for (const auto& x : inputs) {
    BPMResult r = DetectBPM(x, R);
    EXPECT_EQ(r.BPM, 0) << x.size();
    EXPECT_EQ(r.Confidence, 0) << x.size();
  }
  EXPECT_EQ(DetectBPM(Clicks(120, 4), 0).BPM, 0);
}

TEST(DetectBPM, ClickTracksAtKnownTempi) {
  struct Case {
    double bpm;
    double seconds;
  };
  // Lengths off the loop grid (no snapping help) and exact loops.
  const Case cases[] = {{124, 13.3}, {128, 10.7}, {140, 11.1}, {90, 12.9}, {120, 4.0}, {172, 11.16}};
  for (const Case& c : cases) {
    BPMResult r = DetectBPM(Clicks(c.bpm, c.seconds), R);
    EXPECT_NEAR(r.BPM, c.bpm, 1.5) << c.bpm;
    EXPECT_GE(r.Confidence, 0) << c.bpm;
    EXPECT_LE(r.Confidence, 1) << c.bpm;
  }
}

TEST(DetectBPM, SlowPulseDoublesTowardThePrior) {
  BPMResult slow = DetectBPM(Clicks(65, 14.3), R);
  EXPECT_NEAR(slow.BPM, 130, 3);
  BPMResult fast = DetectBPM(Clicks(130, 14.3), R);
  EXPECT_NEAR(fast.BPM, 130, 3);
}

TEST(DetectBPM, WithoutTheLoopGridTheCutOffLengthDoesNotPull) {
  // 174 BPM cut at 90.0006 s: the grid tempo 170.67 lies within 3 % of the
  // estimate, so only a signal whose length is the loop's may snap to it.
  const std::vector<double> x = Clicks(174, 90.0006);
  EXPECT_NEAR(DetectBPM(x, R, true).BPM, 170.67, 0.01);
  EXPECT_NEAR(DetectBPM(x, R, false).BPM, 174, 1);
}

TEST(SnapToLoopGrid, Table) {
  struct Case {
    double bpm, seconds, want;
  };
  const Case cases[] = {
      {118.5, 4, 120},  // eight beats fill four seconds
      {112, 4, 112},    // no grid tempo within 3.36
      {118.5, 0.5, 118.5},
      {0, 4, 0},
      {-3, 4, -3},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(snapToLoopGrid(c.bpm, c.seconds), c.want) << c.bpm;
}

TEST(BestLoopGridLag, PicksTheBestScoringCandidate) {
  // Frame rate 100, 8 s: grid tempi 30, 60, 120, 240 … → lags 200, 100, 50, 25 …
  auto score = [](int lag) { return lag == 50 ? 2.0 : 1.0; };
  GridLag g = bestLoopGridLag(30, 100, score, 8.0, 100.0);
  ASSERT_TRUE(g.found);
  EXPECT_EQ(g.lag, 50);
  EXPECT_FALSE(bestLoopGridLag(30, 100, score, 0.5, 100.0).found);
}

}  // namespace
}  // namespace mt::analysis
