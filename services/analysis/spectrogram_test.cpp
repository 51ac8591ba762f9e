/*
 * Tests the spectrogram pipeline end to end: size normalisation, the streaming grid fed by hand,
 * file decoding and its failures, the quality estimate and cutoff labels on noise fixtures made
 * with the sox and lame command-line tools, and PNG rendering, encoding and writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/files.h"
#include "services/analysis/quality_estimate.h"
#include "services/analysis/spectrogram.h"
#include "services/analysis/spectrogram_image.h"
#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

using testfx::FixtureDir;
using testfx::Tool;

// White noise made by sox at `rate`, `seconds` long, optionally filtered.
std::string Noise(const std::string& name, int rate, int seconds, std::vector<std::string> effects = {}) {
  const std::string path = FixtureDir().Join(name);
  // An existing fixture is reused as is, so a changed effect list needs a new file name.
  if (files::Lexists(path)) return path;
  // Mono 16-bit white noise from sox's null input, 6 dB down, with any effects applied after the
  // gain.
  std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16", path,
                                   "synth", std::to_string(seconds), "whitenoise", "gain", "-6"};
  argv.insert(argv.end(), effects.begin(), effects.end());
  Tool(argv);
  return path;
}

TEST(SpectrogramSize, Normalisation) {
  struct Case {
    int w, h, n;
    SpectrogramSize want;
  };
  // 10 rises to 16, 5,000 falls to 2,048 and 3,000 becomes 4,096; 20,000 is capped at 16,384; 100
  // rises to 256.
  const Case cases[] = {
      {0, 0, 0, {1024, 512, 2048}},     {10, 5000, 3000, {16, 2048, 4096}}, {9000, 16, 20000, {4096, 16, 16384}},
      {-1, -1, 100, {1024, 512, 256}},
  };
  for (const Case& c : cases) {
    SpectrogramSize s = normalizeSpectrogramSize(c.w, c.h, c.n);
    EXPECT_EQ(s.width, c.want.width);
    EXPECT_EQ(s.height, c.want.height);
    EXPECT_EQ(s.fft_size, c.want.fft_size);
  }
}

TEST(SpectrogramStream, ToneLandsInItsRowAndShortStreamsRepeatTheLastColumn) {
  constexpr int rate = 8000, w = 16, h = 16, n = 256;
  SpectrogramStream st(w, h, n);
  st.begin(1, rate, 16000);  // announces 2 s, delivers 1 s
  for (int i = 0; i < rate; ++i) st.add(float(std::sin(2 * std::numbers::pi * 1000.0 * i / rate)));
  Spectrogram s = st.finish();
  ASSERT_EQ(s.Db.size(), size_t(w * h));
  EXPECT_EQ(s.Frames, rate);
  EXPECT_DOUBLE_EQ(s.MaxFreq, 4000);
  EXPECT_DOUBLE_EQ(s.BinHz, rate / double(n));
  // 1 kHz of 4 kHz: the row covering a quarter of the way up from the bottom.
  const int row = h - 1 - (1000 * h / 4000);
  // Row 11 spans bins 32 to 39 of 128 at 31.25 Hz each, and the tone sits on bin 32; column 2 is
  // well inside the delivered second.
  EXPECT_GT(s.Db[size_t(2 * h + row)], -10);
  // Row 1 spans bins 112 to 119, about 3.5 to 3.75 kHz, far from the tone.
  EXPECT_LT(s.Db[size_t(2 * h + 1)], -60);
  // With a step of 1,000 and four shots per column, column 7's last shot is due at sample 8,003
  // but only 8,000 arrive, so finish emits column 7 from three shots and columns 8 to 15 all
  // repeat it.
  for (int c = 9; c < w; ++c) {
    for (int r = 0; r < h; ++r) EXPECT_EQ(s.Db[size_t(c * h + r)], s.Db[size_t(8 * h + r)]) << c;
  }
}

TEST(SpectrogramStream, ForcedCountMatchesAnnouncedCount) {
  auto run = [](int64_t forced, int64_t announced) {
    SpectrogramStream st(32, 16, 256, forced);
    st.begin(1, 8000, announced);
    // An amplitude ramp that restarts every 3,000 samples gives the columns different contents.
    for (int i = 0; i < 20000; ++i) st.add(float(std::sin(i * 0.3) * (i % 3000) / 3000.0));
    return st.finish().Db;
  };
  // Forcing 20,000 with nothing announced must schedule exactly as announcing 20,000 does.
  EXPECT_EQ(run(20000, 0), run(0, 20000));
}

TEST(ComputeSpectrogram, FileAndFailures) {
  auto s = ComputeSpectrogram(Noise("noise5.wav", 44100, 5), 64, 32, 1024);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Width, 64);
  EXPECT_EQ(s->SampleRate, 44100);
  EXPECT_EQ(s->Frames, 5 * 44100);
  // 512 bins: half of the 1,024-point FFT.
  EXPECT_EQ(s->AvgDb.size(), 512u);
  for (float v : s->Db) {
    EXPECT_GE(v, -120);
    EXPECT_LE(v, 0);
  }
  EXPECT_FALSE(ComputeSpectrogram(FixtureDir().Join("missing.wav"), 0, 0, 0).has_value());
  auto bad = ComputeSpectrogram(FixtureDir().WriteFile("x.xyz", "abc"), 0, 0, 0);
  ASSERT_FALSE(bad.has_value());
  // The decoder's error comes back unchanged.
  EXPECT_NE(bad.error().Message().find("unsupported format"), std::string::npos);
}

QualityEstimate QualityOf(const std::string& path) {
  // An FFT size of 0 takes the default of 2,048.
  auto s = ComputeSpectrogram(path, 1200, 600, 0);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Message());
  // A failed computation has already failed the test; an empty estimate lets the caller carry on.
  if (!s) return {};
  return EstimateQuality(&*s, path);
}

TEST(EstimateQuality, RealFiles) {
  // White noise reaches the top of the band.
  QualityEstimate full = QualityOf(Noise("noise45.wav", 44100, 45));
  EXPECT_EQ(full.Quality, "Full spectrum") << full.Detail;
  EXPECT_FALSE(full.Suspicious);

  // Through a 128 kbps MP3 and back into a WAV: a lossy shelf in a lossless container.
  const std::string mp3 = FixtureDir().Join("noise45.mp3"), back = FixtureDir().Join("noise45_from_mp3.wav");
  // The MP3 and its decoded WAV are made once and reused.
  if (!files::Lexists(back)) {
    Tool({"lame", "--silent", "-b128", FixtureDir().Join("noise45.wav"), mp3});
    Tool({"lame", "--silent", "--decode", mp3, back});
  }
  QualityEstimate fake = QualityOf(back);
  EXPECT_EQ(fake.Quality, "Possible fake lossless") << fake.Detail;
  EXPECT_TRUE(fake.Suspicious);
  EXPECT_TRUE(fake.Sharp);
  EXPECT_NE(fake.Detail.find("encoder shelf — likely transcoded"), std::string::npos) << fake.Detail;
  // The MP3 itself is only judged by its shelf.
  QualityEstimate lossy = QualityOf(mp3);
  EXPECT_FALSE(lossy.Suspicious);
  EXPECT_TRUE(lossy.Sharp);

  // A brick-wall low-pass at 17 kHz: the 160 kbps shelf; in a long WAV suspicious.
  QualityEstimate shelf = QualityOf(Noise("lp17_20s.wav", 44100, 20, {"sinc", "-17k"}));
  EXPECT_EQ(shelf.Quality, "~160 kbps") << shelf.Detail;
  EXPECT_NEAR(shelf.CutoffHz, 17000, 400);
  EXPECT_GT(shelf.DropDb, 35);
  EXPECT_FALSE(shelf.Suspicious);
  QualityEstimate long_shelf = QualityOf(Noise("lp17_45s.wav", 44100, 45, {"sinc", "-17k"}));
  EXPECT_EQ(long_shelf.Quality, "Possible fake lossless");

  // A 22,050 Hz file reaching its Nyquist.
  QualityEstimate low_rate = QualityOf(Noise("noise22k.wav", 22050, 5));
  EXPECT_EQ(low_rate.Quality, "Full spectrum");
  EXPECT_NE(low_rate.Detail.find("this 22 kHz sample rate"), std::string::npos) << low_rate.Detail;

  QualityEstimate silent = QualityOf(testfx::SilentWav("silent3.wav", 1, 44100, 3));
  EXPECT_EQ(silent.Quality, "Silent");
  EXPECT_EQ(silent.Detail, "No measurable signal.");
}

TEST(EstimateQuality, EmptyInputs) {
  // No spectrogram, or one with no grid, gets an empty label.
  EXPECT_EQ(EstimateQuality(nullptr, "a.wav").Quality, "");
  Spectrogram s;
  EXPECT_EQ(EstimateQuality(&s, "a.wav").Quality, "");
}

TEST(ClassifyCutoff, Table) {
  struct Case {
    bool sharp;
    double f, F;
    const char* label;
  };
  // Cases with a Nyquist of 11,025 Hz stand for a 22,050 Hz file and the rest for a 44,100 Hz one,
  // stepping the cutoff down through the labels, sharp and gradual.
  const Case cases[] = {
      {false, 10500, 11025, "Full spectrum"}, {false, 6000, 11025, "Band-limited (6.0 kHz)"},
      {true, 21500, 22050, "Full spectrum"},  {true, 20500, 22050, "~320 kbps"},
      {true, 19500, 22050, "~256 kbps"},      {true, 18500, 22050, "~192 kbps"},
      {true, 17000, 22050, "~160 kbps"},      {true, 16000, 22050, "~128 kbps"},
      {true, 12000, 22050, "96 kbps or lower"}, {true, 8000, 22050, "Band-limited (8.0 kHz)"},
      {false, 19500, 22050, "Full spectrum"}, {false, 15000, 22050, "No codec shelf"},
  };
  for (const Case& c : cases) EXPECT_EQ(classifyCutoff(c.sharp, c.f, c.F).label, c.label) << c.f;
  EXPECT_EQ(classifyCutoff(false, 10500, 11025).detail, "Content reaches 10.5 kHz, the limit of this 22 kHz sample rate.");
  EXPECT_EQ(classifyCutoff(true, 17000, 22050).detail, "Sharp shelf at 17.0 kHz — consistent with 160 kbps.");
}

TEST(RenderSpectrogramPNG, PaletteEndsAndOrientation) {
  Spectrogram s;
  s.Width = 2;
  s.Height = 2;
  s.Db = {0, -120, -60, -200};  // column 0: top 0 dB, bottom −120
  RGBAImage img = RenderSpectrogramPNG(s);
  ASSERT_EQ(img.Pixels.size(), 16u);
  auto px = [&](int x, int y) { return &img.Pixels[size_t((y * 2 + x) * 4)]; };
  // 0 dB maps to entry 511, the last palette stop (255, 253, 235).
  EXPECT_EQ(px(0, 0)[0], 255);
  EXPECT_EQ(px(0, 0)[1], 253);
  EXPECT_EQ(px(0, 0)[2], 235);
  // −120 dB maps to entry 0, the first stop (4, 3, 18).
  EXPECT_EQ(px(0, 1)[0], 4);
  EXPECT_EQ(px(0, 1)[2], 18);
  EXPECT_EQ(px(1, 1)[0], 4);  // below the range: limited
  EXPECT_EQ(px(1, 0)[3], 255);

  auto png = EncodePNG(img);
  ASSERT_TRUE(png.has_value());
  // Bytes 1 to 3 of the PNG signature spell PNG.
  EXPECT_EQ(png->substr(1, 3), "PNG");
  const std::string out = FixtureDir().Join("spec.png");
  ASSERT_TRUE(WriteSpectrogramPNG(out, s).has_value());
  auto read = files::ReadFile(out);
  ASSERT_TRUE(read.has_value());
  // The written file must match the encoded bytes exactly.
  EXPECT_EQ(*read, *png);
}

}  // namespace
}  // namespace mt::analysis
