/*
 * Tests streamAudio through Record, which counts begin calls, keeps the last begin values and
 * every add triple. Hand-built 16-bit WAVs check sample scaling, the mono, stereo and six-channel
 * mapping, and the WAV fallbacks for a zeroed or missing format. Other cases check that AIFF
 * without channels and unreadable or unsupported files fail before begin. Truncated files show the
 * two ways a stream ends: FLAC fails after delivering frames, while WAV and MP3 end cleanly.
 */
#include "services/analysis/stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

using testfx::Fixture;

struct Recorded {
  int begins = 0;
  int channels = 0, rate = 0, bits = 0;
  // −1 tells a begin that never ran apart from a begin that reported 0 expected frames.
  int64_t expected = -1;
  std::vector<float> mono, left, right;
};

Result<void> Record(const std::string& path, Recorded& r) {
  return streamAudio(
      path,
      [&](int ch, int rate, int bits, int64_t e) {
        ++r.begins;
        r.channels = ch;
        r.rate = rate;
        r.bits = bits;
        r.expected = e;
      },
      [&](float m, float l, float rt) {
        // Checked inside add, so any frame delivered before begin, or after a second begin, fails
        // the test.
        EXPECT_EQ(r.begins, 1);
        r.mono.push_back(m);
        r.left.push_back(l);
        r.right.push_back(rt);
      });
}

// Interleaved 16-bit words as a WAV file.
std::string WordsWav(const std::string& name, int channels, const std::vector<int16_t>& words) {
  std::string data;
  for (int16_t w : words) testfx::PutLE(data, uint16_t(w), 2);
  // 8,000 Hz and 16 bits; each word is written little-endian as one sample.
  return testfx::WriteBytes(name, testfx::RiffWave(testfx::WavFmt(channels, 8000, 16) + testfx::RiffChunk("data", data)));
}

TEST(Stream, MonoSourcesGiveZeroForBothChannels) {
  Recorded r;
  // 16384/32768 = 0.5 and −8192/32768 = −0.25. For one channel, mono is the sample itself.
  ASSERT_TRUE(Record(WordsWav("mono_words.wav", 1, {16384, -8192}), r).has_value());
  EXPECT_THAT(r.mono, ::testing::ElementsAre(0.5f, -0.25f));
  EXPECT_THAT(r.left, ::testing::ElementsAre(0.0f, 0.0f));
  EXPECT_THAT(r.right, ::testing::ElementsAre(0.0f, 0.0f));
}

TEST(Stream, StereoAndWiderSourcesGiveTheirFirstTwoChannelsAndTheMean) {
  Recorded st;
  ASSERT_TRUE(Record(WordsWav("stereo_words.wav", 2, {16384, -8192}), st).has_value());
  // (0.5 + (−0.25)) / 2 = 0.125, while left and right keep the two channels.
  EXPECT_THAT(st.mono, ::testing::ElementsAre(0.125f));
  EXPECT_THAT(st.left, ::testing::ElementsAre(0.5f));
  EXPECT_THAT(st.right, ::testing::ElementsAre(-0.25f));

  Recorded six;
  ASSERT_TRUE(Record(WordsWav("six_words.wav", 6, {8192, 16384, 0, 0, 0, 24576}), six).has_value());
  EXPECT_EQ(six.channels, 6);
  // (0.25 + 0.5 + 0 + 0 + 0 + 0.75) / 6 = 0.25. Left and right come from channels one and two
  // only.
  EXPECT_THAT(six.mono, ::testing::ElementsAre(float((0.25 + 0.5 + 0.75) / 6)));
  EXPECT_THAT(six.left, ::testing::ElementsAre(0.25f));
  EXPECT_THAT(six.right, ::testing::ElementsAre(0.5f));
}

TEST(Stream, WavHeaderWithoutChannelsOrRateFallsBack) {
  std::string data;
  testfx::PutLE(data, 16384, 2);
  Recorded r;
  ASSERT_TRUE(Record(testfx::WriteBytes("zero_fmt.wav", testfx::RiffWave(testfx::WavFmt(0, 0, 16) + testfx::RiffChunk("data", data))), r)
                  .has_value());
  EXPECT_EQ(r.channels, 1);
  EXPECT_EQ(r.rate, 44100);
  EXPECT_EQ(r.expected, 0);  // the probe gives no length
  EXPECT_THAT(r.mono, ::testing::ElementsAre(0.5f));

  Recorded junk;
  // A hundred bytes with no RIFF header still call begin with the WAV defaults and deliver no
  // frames.
  ASSERT_TRUE(Record(testfx::WriteBytes("junk.wav", std::string(100, 'j')), junk).has_value());
  EXPECT_EQ(junk.begins, 1);
  EXPECT_EQ(junk.channels, 1);
  EXPECT_EQ(junk.bits, 16);
  EXPECT_TRUE(junk.mono.empty());
}

TEST(Stream, AiffWithoutChannelsIsRefusedBeforeBegin) {
  Recorded r;
  // The COMM chunk declares 0 channels, which AIFF refuses rather than defaulting.
  auto st = Record(testfx::WriteBytes("zero.aiff", testfx::Form("AIFF", testfx::AiffComm(0, 10, 16, 44100) + testfx::AiffSsnd(std::string(20, '\0')))), r);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "invalid audio format");
  EXPECT_EQ(r.begins, 0);
}

TEST(Stream, FailuresBeforeBegin) {
  const std::string gone = testfx::FixtureDir().Join("gone.wav");
  struct Case {
    std::string path, prefix;
  } cases[] = {{testfx::FixtureDir().Join("a.xyz"), "unsupported format: .xyz"},
               {gone, "open " + gone + ": no such file or directory"},
               {testfx::WriteBytes("bad.flac", "not flac at all"), "flac open: "},
               {testfx::WriteBytes("bad.ogg", "not ogg at all"), "ogg decode: "},
               {testfx::WriteBytes("bad.mp3", std::string(3000, 'z')), "mp3 decode: "}};
  for (const Case& c : cases) {
    Recorded r;
    auto st = Record(c.path, r);
    ASSERT_FALSE(st.has_value()) << c.path;
    EXPECT_THAT(st.error().Message(), ::testing::StartsWith(c.prefix));
    EXPECT_EQ(r.begins, 0);
  }
}

TEST(Stream, TruncatedFlacEndsWithAnErrorAfterItsFrames) {
  const std::string full = Fixture("stereo.flac");
  auto bytes = files::ReadFile(full);
  ASSERT_TRUE(bytes.has_value());
  // Keeping the first half of the FLAC bytes cuts a frame so that reading it fails.
  const std::string cut = testfx::WriteBytes("cut.flac", bytes->substr(0, bytes->size() / 2));
  Recorded r;
  auto st = Record(cut, r);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(r.begins, 1);
  EXPECT_GT(r.mono.size(), 0u);
  // The fixture is one second at 44,100 Hz, so a cut file delivers fewer frames than that.
  EXPECT_LT(r.mono.size(), 44100u);
}

TEST(Stream, TruncatedWavAndMp3EndAsIfTheirDataEnded) {
  for (const char* name : {"s16_stereo.wav", "stereo.mp3"}) {
    auto bytes = files::ReadFile(Fixture(name));
    ASSERT_TRUE(bytes.has_value());
    const std::string cut = testfx::WriteBytes(std::string("cut_") + name, bytes->substr(0, bytes->size() / 2));
    Recorded r;
    auto st = Record(cut, r);
    ASSERT_TRUE(st.has_value()) << name << ": " << st.error().Message();
    // Half of a one-second 44,100 Hz file is about 22,050 frames, hence the 15,000 to 30,000
    // bounds.
    EXPECT_GT(r.mono.size(), 15000u) << name;
    EXPECT_LT(r.mono.size(), 30000u) << name;
  }
}

}  // namespace
}  // namespace mt::analysis
