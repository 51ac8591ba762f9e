#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "services/analysis/embedding.h"
#include "services/analysis/energy.h"
#include "services/analysis/features.h"
#include "services/analysis/spectral_pass.h"
#include "services/analysis/structure.h"
#include "services/analysis/time_domain.h"

namespace mt::analysis {
namespace {

constexpr int R = 22050;

std::vector<double> Sine(double hz, size_t n, double amp = 0.5) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = amp * std::sin(2 * std::numbers::pi * hz * double(i) / R);
  return x;
}

TEST(TimeDomain, Measures) {
  EXPECT_EQ(rms({}), 0);
  EXPECT_NEAR(rms(std::vector<double>{3, -4}), std::sqrt(12.5), 1e-12);
  EXPECT_EQ(zeroCrossingRate(std::vector<double>(100, 0.0)), 0);  // zero counts as positive
  EXPECT_DOUBLE_EQ(zeroCrossingRate(std::vector<double>{1, -1, 1, 0, -1}), 0.75);
  EXPECT_EQ(zeroCrossingRate(std::vector<double>{1}), 0);

  std::vector<double> late(2 * R, 0.01);
  late[R + 5] = 1;
  EXPECT_NEAR(attackTime(late, R), double(R + 5) / R, 1e-12);
  std::vector<double> first = {1, 0.5, 0.2};
  EXPECT_EQ(attackTime(first, R), 0);
  EXPECT_EQ(attackTime(std::vector<double>(10, 0.0), R), 0);
  EXPECT_EQ(attackTime(first, 0), 0);
}

TEST(TimeDomain, LoopTestTable) {
  // 5 s whose last third holds a share of the overall mean window level.
  auto shaped = [](double tail_share) {
    // Level a for the first two thirds and b for the last: mean = (2a + b)/3
    // and b / mean = share → b = 2a·share / (3 − share).
    const double a = 0.5, b = 2 * a * tail_share / (3 - tail_share);
    std::vector<double> x = Sine(440, 5 * R);
    const size_t w = R / 20, windows = x.size() / w, tail = (2 * windows) / 3;
    for (size_t i = 0; i < x.size(); ++i) x[i] *= (i / w >= tail ? b : a) / 0.5;
    return x;
  };
  EXPECT_TRUE(loopHeuristic(shaped(0.6), R, 5));
  EXPECT_FALSE(loopHeuristic(shaped(0.4), R, 5));
  EXPECT_FALSE(loopHeuristic(Sine(440, R), R, 0.9));           // decoded under a second
  EXPECT_FALSE(loopHeuristic(Sine(440, R - 1), R, 5));          // signal under a second
  EXPECT_FALSE(loopHeuristic(std::vector<double>(2 * R, 0.0), R, 2));  // silent
}

TEST(SpectralPass, FrameCounts) {
  const std::pair<size_t, int> cases[] = {{0, 0}, {3000, 1}, {4096, 1}, {6143, 1}, {6144, 2}, {10240, 4}};
  for (auto [n, frames] : cases) EXPECT_EQ(spectralPass(Sine(440, n), R).accum.frames, frames) << n;
}

TEST(SpectralPass, ShortSignalUsesItsOwnLength) {
  std::vector<double> x = Sine(1000, 3000);
  SpectralPassResult r = spectralPass(x, R);
  EXPECT_NEAR(r.accum.rmsSum, rms(x), 1e-12);  // the 3,000 samples, not the padding
  EXPECT_NEAR(r.brightness, 1000, 60);
}

TEST(Embedding, AssemblyScalesAndChroma) {
  embeddingAccum acc;
  acc.frames = 3;
  acc.centSum = 1000 + 3000 + 0;
  acc.mfccSum[0] = 3 * -718.4;
  acc.mfccSumSq[0] = 3 * 718.4 * 718.4;
  std::array<double, 12> chroma{};
  chroma[9] = 4;
  chroma[0] = 2;
  Features f;
  f.BPM = 120;
  f.KeyConf = 0.25;
  f.ZCR = 0.1;
  std::vector<float> v = assembleEmbeddingV2(f, acc, chroma);
  ASSERT_EQ(v.size(), 48u);
  EXPECT_FLOAT_EQ(v[0], -1);             // limited
  EXPECT_NEAR(v[13], 0, 1e-3);           // no variance
  EXPECT_NEAR(v[26], 4000.0 / 3 / 8000, 1e-6);
  EXPECT_FLOAT_EQ(v[30], 0.6f);
  EXPECT_FLOAT_EQ(v[34], 0.2f);
  EXPECT_FLOAT_EQ(v[35 + 9], 1);
  EXPECT_FLOAT_EQ(v[35 + 0], 0.5f);
  EXPECT_FLOAT_EQ(v[47], 0.25f);

  acc.frames = 0;
  EXPECT_EQ(assembleEmbeddingV2(f, acc, chroma), std::vector<float>(48, 0.0f));
  EXPECT_EQ(clampNorm(5, 0), 0);
  EXPECT_EQ(clampNorm(-5, 2), -1);
}

TEST(AnalyzeMono, EmptyAndSilentSignals) {
  Decoded d;
  d.SampleRate = R;
  Features empty = analyzeMono(d, {});
  EXPECT_EQ(empty.RMS, 0);
  EXPECT_EQ(empty.Brightness, 0);
  EXPECT_FALSE(empty.IsLoop);
  EXPECT_EQ(empty.Embedding, std::vector<float>(48, 0.0f));
  EXPECT_EQ(empty.Key, "");
  EXPECT_EQ(empty.BPM, 0);

  d.Duration = 2;
  d.TotalDuration = 2;
  Features silent = analyzeMono(d, std::vector<double>(2 * R, 0.0));
  EXPECT_EQ(silent.RMS, 0);
  EXPECT_EQ(silent.ZCR, 0);
  EXPECT_EQ(silent.Attack, 0);
  EXPECT_FALSE(silent.IsLoop);
  EXPECT_EQ(silent.Brightness, 0);
  EXPECT_EQ(silent.BPM, 0);  // no onsets, no tempo
  EXPECT_EQ(silent.Key, "");
  ASSERT_EQ(silent.Embedding.size(), 48u);
  EXPECT_FLOAT_EQ(silent.Embedding[0], -1);
  for (int i = 1; i < 48; ++i) EXPECT_NEAR(silent.Embedding[size_t(i)], 0, 1e-6) << i;
}

TEST(AnalyzeMono, DeterministicWhateverThePassOrder) {
  Decoded d;
  d.SampleRate = R;
  d.Duration = d.TotalDuration = 3;
  std::vector<double> x = Sine(330, 3 * R);
  for (size_t i = 0; i < x.size(); i += R / 2) x[i] = 0.9;
  Features a = analyzeMono(d, x);
  Features b = analyzeMono(d, x);
  EXPECT_EQ(a.Embedding, b.Embedding);
  EXPECT_EQ(a.BPM, b.BPM);
  EXPECT_EQ(a.Key, b.Key);
}

TEST(DecodeWasCapped, OnlyWhenTheCapCutTheFile) {
  Decoded d;
  d.SampleRate = 44100;
  d.Channels = 2;
  d.Duration = double(kSampleCap / 2) / 44100;
  d.TotalDuration = 300;
  EXPECT_TRUE(decodeWasCapped(d));
  d.TotalDuration = d.Duration;
  EXPECT_FALSE(decodeWasCapped(d));
  d.Duration = 60;
  d.TotalDuration = 60.02;  // header and decoder disagree a little: not capped
  EXPECT_FALSE(decodeWasCapped(d));
}

TEST(EnergyScore, Table) {
  struct Case {
    double rms, bright, bpm, zcr, bpm_conf;
    int level;
    double conf;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 1, 0.5},
      {0.4, 5000, 150, 0.25, 0, 10, 0.75 + 0.25 * 0.5},
      {0.9, 9000, 200, 0.5, 1, 10, 1.0},
      {0.2, 2600, 120, 0.125, 0.3, 6, 0.95},
      {0.1, 1000, 128, 0.05, 0.4, 4, 0.975},
      {0.005, 0, 0, 0, 0, 1, 0.5},
      {0.005, 0, 80, 0, 0.5, 1, 0.75},
  };
  for (const Case& c : cases) {
    Features f;
    f.RMS = c.rms;
    f.Brightness = c.bright;
    f.BPM = c.bpm;
    f.ZCR = c.zcr;
    f.BPMConf = c.bpm_conf;
    Energy e = EnergyScore(&f);
    EXPECT_EQ(e.Level, c.level) << c.rms << " " << c.bpm;
    EXPECT_NEAR(e.Confidence, c.conf, 1e-12) << c.rms << " " << c.bpm;
  }
  Energy none = EnergyScore(nullptr);
  EXPECT_EQ(none.Level, 0);
  EXPECT_EQ(none.Confidence, 0);
  EXPECT_EQ(clamp01(std::nan("")), 0);
}

// Levels of half-second windows, as a signal of constant-level windows.
std::vector<double> Levels(std::initializer_list<double> levels) {
  std::vector<double> x;
  for (double l : levels) x.insert(x.end(), R / 2, l);
  return x;
}

std::vector<std::string> Kinds(const Structure& s) {
  std::vector<std::string> k;
  for (const Cue& c : s.Cues) k.push_back(c.Kind + "@" + std::to_string(c.Position));
  return k;
}

TEST(DetectStructure, EdgeCases) {
  Structure empty = DetectStructure({}, R, 0);
  EXPECT_TRUE(empty.Cues.empty());
  EXPECT_EQ(empty.PreviewOffset, -1);
  EXPECT_EQ(DetectStructure(Levels({1, 1, 1}), R, 1.5).PreviewOffset, 0);  // under four windows
  EXPECT_EQ(DetectStructure(std::vector<double>(5 * R, 0.0), R, 5).PreviewOffset, 0);
  EXPECT_EQ(DetectStructure(Levels({1, 1}), 0, 1).PreviewOffset, -1);
}

TEST(DetectStructure, SectionsTable) {
  struct Case {
    std::initializer_list<double> levels;
    std::vector<std::string> cues;
  };
  const Case cases[] = {
      // Quiet opening, a loud run of two, a fade out.
      {{0.1, 0.1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.1, 0.1},
       {"intro@1.000000", "breakdown@0.000000", "drop@1.000000", "breakdown@4.000000", "outro@4.000000"}},
      // Loud from the start: no intro; one loud or quiet window alone: no cue;
      // the last window is loud: no outro.
      {{1, 1, 1.5, 1, 1, 1, 0.2, 1}, {}},
      // Two loud runs with one quiet window between: one drop.
      {{0.5, 0.5, 1, 1, 0.1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5}, {"intro@1.000000", "drop@1.000000"}},
      // …with one mid window between: two drops.
      {{0.5, 0.5, 1, 1, 0.7, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5}, {"intro@1.000000", "drop@1.000000", "drop@2.500000"}},
  };
  for (const Case& c : cases) {
    Structure s = DetectStructure(Levels(c.levels), R, 0);
    EXPECT_EQ(Kinds(s), c.cues);
  }
}

TEST(DetectStructure, PreviewOffset) {
  // Peak of the loud section at window 3 → half a second before it.
  Structure s = DetectStructure(Levels({0.5, 0.5, 1, 1.2, 0.6, 0.6, 0.6, 0.6}), R, 4);
  EXPECT_DOUBLE_EQ(s.PreviewOffset, 1.0);
  // The only loud section in the last tenth → 0.35 × duration.
  std::vector<double> levels(38, 0.5);
  levels.push_back(3);
  levels.push_back(3);
  std::vector<double> x;
  for (double l : levels) x.insert(x.end(), R / 2, l);
  Structure late = DetectStructure(x, R, 20);
  EXPECT_DOUBLE_EQ(late.PreviewOffset, 0.35 * 20);
  // The last window is the last loud one: no outro.
  for (const Cue& c : late.Cues) EXPECT_NE(c.Kind, "outro");
}

}  // namespace
}  // namespace mt::analysis
