/*
 * Tests AnalyzeMix on WAV files written into the fixture directory. It covers the refusal messages
 * for a directory, an oversized file, a too-long file and a too-short one, and the levels, band
 * layout and JSON of a mono sine. It also checks correlation and fold-down for three stereo cases,
 * the crest factor of a square wave and of silence, the band list at 22050 Hz, and the clamping of
 * levelDB.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "base/json.h"
#include "services/analysis/mix_report.h"
#include "services/analysis/test_fixtures.h"
#include "services/analysis/wav_writer.h"

namespace mt::analysis {
namespace {

using testfx::FixtureDir;

// A 16-bit WAV whose channel c of frame i is fn(i, c).
std::string Wav(const std::string& name, int rate, int channels, int64_t frames,
                const std::function<double(int64_t, int)>& fn) {
  std::vector<int32_t> words;
  // Samples are interleaved frame by frame, channels within each frame.
  words.reserve(size_t(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) words.push_back(PCMWord(fn(i, c), 16));
  }
  return testfx::WriteBytes(name, EncodeWAV(rate, 16, channels, words));
}

// Amplitude 0.5 gives a peak of ≈ −6.02 dBFS and an RMS of 0.5/√2 ≈ −9.03 dBFS, so the crest is ≈
// 3.01 dB.
double Sine(int64_t i, double hz = 1500, int rate = 44100) { return 0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / rate); }

std::string Json(const MixReport& r) {
  json::Writer w;
  WriteValue(w, r);
  return w.Take();
}

TEST(AnalyzeMix, RefusesLargeLongAndShortFiles) {
  auto folder = AnalyzeMix(FixtureDir().MakeDir("mixdir"));
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().Message(), "mix analysis requires a regular file of at most 128 MiB");
  // 900 s × 44100 × 2 channels × 2 bytes ≈ 151 MiB, over the 128 MiB limit.
  auto big = AnalyzeMix(testfx::SilentWav("big.wav", 2, 44100, 900));  // ~151 MiB, sparse
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().Message(), "mix analysis requires a regular file of at most 128 MiB");
  // About 11 MB passes the size check, but the probed 130 s fails the duration check.
  auto long_file = AnalyzeMix(testfx::SilentWav("long130.wav", 1, 44100, 130));
  ASSERT_FALSE(long_file.has_value());
  EXPECT_EQ(long_file.error().Message(), "mix analysis requires a known duration between 0 and 120 seconds");
  // One frame short of a single analysis window.
  auto few = AnalyzeMix(Wav("f8191.wav", 44100, 1, 8191, [](int64_t i, int) { return Sine(i); }));
  ASSERT_FALSE(few.has_value());
  EXPECT_EQ(few.error().Message(), "mix analysis requires at least 8192 frames and at most 120 seconds");
  // Only failure is checked; the message comes from the file system.
  EXPECT_FALSE(AnalyzeMix(FixtureDir().Join("none.wav")).has_value());
}

TEST(AnalyzeMix, MonoSineFromOneAnalysis) {
  // Exactly 8192 frames gives exactly one analysis.
  auto r = AnalyzeMix(Wav("f8192.wav", 44100, 1, 8192, [](int64_t i, int) { return Sine(i); }));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->SampleRate, 44100);
  EXPECT_EQ(r->Channels, 1);
  EXPECT_NEAR(r->RMSdBFS, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.05);
  EXPECT_NEAR(r->SamplePeakdBFS, 20 * std::log10(0.5), 0.01);
  EXPECT_NEAR(r->CrestdB, 3.01, 0.05);
  ASSERT_EQ(r->Bands.size(), 10u);
  EXPECT_EQ(r->Bands[9].LowHz, 16000);
  EXPECT_EQ(r->Bands[9].HighHz, 22050);
  // The 1.5 kHz tone sits in the 1-2 kHz band, near the tone's RMS level.
  EXPECT_NEAR(r->Bands[5].RMSdBFS, r->RMSdBFS, 1.0);
  // The 60–120 Hz band holds only window leakage from the tone, so it must sit more than 40 dB
  // below it.
  EXPECT_LT(r->Bands[1].RMSdBFS, r->RMSdBFS - 40);
  const std::string js = Json(*r);
  EXPECT_EQ(js.find("monoFoldDownDbfs"), std::string::npos);
  EXPECT_EQ(js.find("stereoCorrelation"), std::string::npos);
  // The JSON must open with these fields in this order.
  EXPECT_EQ(js.rfind("{\"sampleRate\":44100,\"channels\":1,\"durationSeconds\":", 0), 0u) << js;
}

TEST(AnalyzeMix, StereoCorrelationAndFoldDown) {
  struct Case {
    const char* name;
    std::function<double(int64_t, int)> fn;
    bool has_corr;
    double corr;
    bool fold_silent;
  };
  // Inverted channels are expected to have a correlation of −1 and a fold-down of −120 dBFS. One
  // silent channel gives no correlation, since AnalyzeMix needs both channel sums above zero.
  const Case cases[] = {
      {"same.wav", [](int64_t i, int) { return Sine(i); }, true, 1, false},
      {"inverted.wav", [](int64_t i, int c) { return c == 0 ? Sine(i) : -Sine(i); }, true, -1, true},
      {"onesilent.wav", [](int64_t i, int c) { return c == 0 ? Sine(i) : 0.0; }, false, 0, false},
  };
  for (const Case& c : cases) {
    // 20000 frames gives six analyses.
    auto r = AnalyzeMix(Wav(c.name, 44100, 2, 20000, c.fn));
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    ASSERT_TRUE(r->MonoFoldDownDBFS.has_value()) << c.name;
    EXPECT_EQ(r->StereoCorrelation.has_value(), c.has_corr) << c.name;
    if (c.has_corr) EXPECT_NEAR(*r->StereoCorrelation, c.corr, 1e-9) << c.name;
    if (c.fold_silent) EXPECT_EQ(*r->MonoFoldDownDBFS, -120) << c.name;
    if (std::string(c.name) == "same.wav") EXPECT_NEAR(*r->MonoFoldDownDBFS, r->RMSdBFS, 1e-9);
    const std::string js = Json(*r);
    EXPECT_NE(js.find("monoFoldDownDbfs"), std::string::npos);
    EXPECT_EQ(js.find("stereoCorrelation") != std::string::npos, c.has_corr);
  }
}

TEST(AnalyzeMix, SquareSilenceAndLowRate) {
  // Every sample has the same magnitude, so peak equals RMS and the crest is 0 dB.
  auto square = AnalyzeMix(Wav("square.wav", 44100, 1, 10000, [](int64_t i, int) { return (i / 50) % 2 ? 1.0 : -1.0; }));
  ASSERT_TRUE(square.has_value());
  EXPECT_NEAR(square->CrestdB, 0, 1e-9);
  auto silence = AnalyzeMix(Wav("mixsilence.wav", 44100, 1, 10000, [](int64_t, int) { return 0.0; }));
  ASSERT_TRUE(silence.has_value());
  EXPECT_EQ(silence->RMSdBFS, -120);
  EXPECT_EQ(silence->SamplePeakdBFS, -120);
  EXPECT_EQ(silence->CrestdB, 0);
  // At 22050 Hz the 16000 edge is at or above the Nyquist, leaving nine bands.
  auto low = AnalyzeMix(Wav("low.wav", 22050, 1, 10000, [](int64_t i, int) { return Sine(i, 500, 22050); }));
  ASSERT_TRUE(low.has_value());
  ASSERT_EQ(low->Bands.size(), 9u);
  EXPECT_EQ(low->Bands[8].LowHz, 8000);
  EXPECT_EQ(low->Bands[8].HighHz, 11025);
}

TEST(LevelDB, Table) {
  EXPECT_EQ(levelDB(0), -120);
  EXPECT_EQ(levelDB(-1), -120);
  EXPECT_EQ(levelDB(std::nan("")), -120);
  // 1e-9 is −180 dB, clamped to −120.
  EXPECT_EQ(levelDB(1e-9), -120);
  EXPECT_NEAR(levelDB(0.5), -6.0206, 1e-4);
}

}  // namespace
}  // namespace mt::analysis
