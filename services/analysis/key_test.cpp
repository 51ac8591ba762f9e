/*
 * Tests key detection and key notation with synthetic input. Sines and harmonic chords run through
 * keyChromaFull and then detectKeyWithBass, while table-driven cases check CompatibleKeys, the
 * chroma and bass bin tables, band flatness, frame counting and Pearson correlation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "services/analysis/chroma.h"
#include "services/analysis/fft.h"
#include "services/analysis/key.h"
#include "services/analysis/key_notation.h"

namespace mt::analysis {
namespace {

// A pure sine of amplitude amp at hz, n samples long at rate; 440 Hz is the tests' A, pitch class
// 9.
std::vector<double> Tone(double hz, size_t n, int rate = 22050, double amp = 0.5) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = amp * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
  return x;
}

// Harmonic tones of the given MIDI notes summed, each with a few partials.
std::vector<double> Chord(std::initializer_list<int> notes, size_t n, int rate = 22050) {
  std::vector<double> x(n, 0.0);
  for (int note : notes) {
    // MIDI note to Hz with note 69 = 440 Hz: note 60 gives 440 · 2^(−9/12) ≈ 261.6 Hz.
    const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    for (int h = 1; h <= 4; ++h) {
      // Partial h has amplitude 0.1 / h (0.1, 0.05, 0.033, 0.025), so the fundamental is the
      // strongest partial of each note.
      for (size_t i = 0; i < n; ++i) x[i] += 0.1 / h * std::sin(2 * std::numbers::pi * f * h * double(i) / rate);
    }
  }
  return x;
}

TEST(KeyNotation, CompatibleKeysTable) {
  struct Case {
    const char* key;
    const char* scale;
    std::vector<KeyScale> want;
  };
  // Cases cover flat spellings (Db → C#), wraps across C (B# → C, Cb → B), and scales that are not
  // exactly "minor" ("Minor", empty), which count as major. Names noteIndex rejects ("a", "Am",
  // "H", empty) give an empty list.
  const Case cases[] = {
      {"A", "minor", {{"A", "minor"}, {"C", "major"}, {"E", "minor"}, {"D", "minor"}}},
      {"C", "major", {{"C", "major"}, {"A", "minor"}, {"G", "major"}, {"F", "major"}}},
      {"Db", "major", {{"C#", "major"}, {"A#", "minor"}, {"G#", "major"}, {"F#", "major"}}},
      {"B#", "minor", {{"C", "minor"}, {"D#", "major"}, {"G", "minor"}, {"F", "minor"}}},
      {"Cb", "major", {{"B", "major"}, {"G#", "minor"}, {"F#", "major"}, {"E", "major"}}},
      {"F#", "Minor", {{"F#", "major"}, {"D#", "minor"}, {"C#", "major"}, {"B", "major"}}},
      {"F#", "", {{"F#", "major"}, {"D#", "minor"}, {"C#", "major"}, {"B", "major"}}},
      {"a", "minor", {}},
      {"Am", "minor", {}},
      {"H", "major", {}},
      {"", "major", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CompatibleKeys(c.key, c.scale), c.want) << c.key << " " << c.scale;
}

TEST(ChromaTables, BinsMapToNearestPitchClass) {
  const auto& chroma = chromaBinTable(22050, 4096);
  ASSERT_EQ(chroma.size(), 2048u);
  // Bin width is 22,050 / 4,096 ≈ 5.38 Hz, so 440 Hz rounds to bin 82, and bin 10 (≈ 53.8 Hz) lies
  // below 55 Hz.
  const double w = 22050.0 / 4096;
  EXPECT_EQ(chroma[size_t(std::ceil(55 / w)) - 1], -1);  // below 55 Hz
  EXPECT_EQ(chroma[size_t(std::lround(440 / w))], 9);    // A
  EXPECT_EQ(chroma[size_t(5001 / w) + 1], -1);           // above 5 kHz
  const auto& bass = bassPCTable(22050, 8192);
  const double bw = 22050.0 / 8192;
  // With 8,192 points the width is ≈ 2.69 Hz: 110 Hz rounds to bin 41 and maps to A, while 440 Hz
  // lies outside the bass range.
  EXPECT_EQ(bass[size_t(std::lround(110 / bw))], 9);
  EXPECT_EQ(bass[size_t(std::lround(440 / bw))], -1);
  // The second call returns the same address, so the table is built once per key and then shared.
  EXPECT_EQ(&chromaBinTable(22050, 4096), &chroma);
}

TEST(KeyChroma, PureToneFavoursItsPitchClassAndLeavesBassEmpty) {
  KeyChroma kc = keyChromaFull(Tone(440, 22050), 22050);
  size_t top = 0;
  for (size_t p = 0; p < 12; ++p) {
    if (kc.chroma[p] > kc.chroma[top]) top = p;
  }
  EXPECT_EQ(top, 9u);
  // A 440 Hz tone puts nothing in the bass range, so every bass entry stays exactly 0.
  for (double b : kc.bass) EXPECT_EQ(b, 0);
}

TEST(KeyChroma, EmptySilentAndOneSampleGiveNoKey) {
  // An empty signal, 20,000 zeros and a single sample each give a chroma summing to 0, which
  // detectKeyWithBass reports as no key.
  const std::vector<std::vector<double>> inputs = {{}, std::vector<double>(20000, 0.0), {0.7}};
  for (const auto& x : inputs) {
    KeyChroma kc = keyChromaFull(x, 22050);
    KeyResult r = detectKeyWithBass(kc.chroma, kc.bass);
    EXPECT_EQ(r.Key, "") << x.size();
    EXPECT_EQ(r.Scale, "");
    EXPECT_EQ(r.Confidence, 0);
  }
}

TEST(BandFlatness, NoiseIsFlatAndATonePeaked) {
  std::mt19937 rng(3);
  std::normal_distribution<double> g(0, 0.3);
  std::vector<double> noise(8192);
  for (double& v : noise) v = g(rng);
  const KeyBinTable& table = keyBinTable(22050, 8192);
  const std::vector<double> window = [] {
    std::vector<double> w(8192);
    // Symmetric Hann window with denominator N − 1 = 8,191, the same length as the table's
    // transform.
    for (size_t i = 0; i < w.size(); ++i) w[i] = 0.5 * (1 - std::cos(2 * std::numbers::pi * double(i) / 8191));
    return w;
  }();
  const double noisy = bandFlatness(magnitudeSpectrum(noise, window), table);
  const double tonal = bandFlatness(magnitudeSpectrum(Tone(440, 8192), window), table);
  EXPECT_GT(noisy, 0.7);
  EXPECT_LT(tonal, 0.1);
  // An empty table has no contributing bins, so flatness is 1 whatever the magnitudes.
  EXPECT_EQ(bandFlatness(std::vector<double>(8192 / 2, 0.0), KeyBinTable{}), 1);
}

TEST(DetectKey, TiesGoToLowerTonicAndMajorFirst) {
  PitchProfile flat{};
  flat.fill(1.0);
  // A constant chroma correlates 0 with every profile: all tie at 0.
  KeyResult r = detectKeyWithBass(flat, PitchProfile{});
  EXPECT_EQ(r.Key, "C");
  EXPECT_EQ(r.Scale, "major");
  EXPECT_EQ(r.Confidence, 0);  // best score not above 0
}

TEST(DetectKey, TriadsFindTheirKey) {
  // C major: C-E-G with a C bass; A minor: A-C-E with an A bass.
  struct Case {
    std::initializer_list<int> notes;
    const char* key;
    const char* scale;
  };
  // MIDI 48, 60, 64 and 67 are C3, C4, E4 and G4; 45 is A2 and 43 is G2. Each chord repeats its
  // tonic an octave below as the bass note.
  const Case cases[] = {
      {{48, 60, 64, 67}, "C", "major"},
      {{45, 57, 60, 64}, "A", "minor"},
      {{43, 55, 59, 62}, "G", "major"},
  };
  for (const Case& c : cases) {
    // 44,100 samples at the default 22,050 Hz rate is two seconds, which is several frames.
    KeyChroma kc = keyChromaFull(Chord(c.notes, 44100), 22050);
    KeyResult r = detectKeyWithBass(kc.chroma, kc.bass);
    EXPECT_EQ(r.Key, c.key);
    EXPECT_EQ(r.Scale, c.scale);
    EXPECT_GT(r.Confidence, 0);
    EXPECT_LE(r.Confidence, 1);
  }
}

TEST(KeyChroma, FrameCounts) {
  // Frames every 4,096 samples while a whole 8,192 fits: 12,287 samples
  // give the same chroma as 8,192 (one frame); 12,288 add a second frame.
  std::vector<double> x = Tone(330, 12288);
  auto sum = [](const KeyChroma& k) {
    double s = 0;
    for (double v : k.chroma) s += v;
    return s;
  };
  const double one = sum(keyChromaFull(std::span(x).first(8192), 22050));
  EXPECT_DOUBLE_EQ(sum(keyChromaFull(std::span(x).first(12287), 22050)), one);
  // A second frame of the same steady tone adds about as much again, so the sum must exceed 1.5
  // times the one-frame sum.
  EXPECT_GT(sum(keyChromaFull(x, 22050)), 1.5 * one);
  // 5,000 samples: one zero-padded frame.
  EXPECT_GT(sum(keyChromaFull(std::span(x).first(5000), 22050)), 0);
}

TEST(Pearson, KnownValues) {
  PitchProfile a, b, c{};
  for (size_t i = 0; i < 12; ++i) {
    a[i] = double(i);
    // b = 2a + 1 is an exact increasing linear map of a, so the correlation is 1; c is all zeros,
    // which is constant, so pearson returns 0.
    b[i] = 2.0 * double(i) + 1;
  }
  EXPECT_NEAR(pearson(a, b), 1, 1e-12);
  EXPECT_EQ(pearson(a, c), 0);
}

}  // namespace
}  // namespace mt::analysis
