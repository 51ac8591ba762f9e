/*
 * Tests Decode on a fixture of each format and cross-checks it with ProbeInfo and streamAudio.
 * They also cover the sample cap, decoding on many threads at once, choosing the reader by
 * extension, and the error messages. WAV and AIFF header edge cases use files built byte by byte
 * with the testfx helpers.
 */
#include "services/analysis/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "services/analysis/probe.h"
#include "services/analysis/stream.h"
#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

using testfx::Fixture;

// The facts each fixture was made with.
struct FormatCase {
  std::string fixture;
  std::string format;
  int rate;
  int channels;
  int bits;
};

// Failure messages name the parameter by its fixture only.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.fixture; }

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

// Each format decodes with the facts of how it was made, and probing,
// decoding and streaming agree on the number of frames.
TEST_P(EveryFormat, ProbeDecodeAndStreamAgree) {
  const FormatCase& c = GetParam();
  const std::string path = Fixture(c.fixture);

  auto d = Decode(path);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_EQ(d->Format, c.format);
  EXPECT_EQ(d->SampleRate, c.rate);
  EXPECT_EQ(d->Channels, c.channels);
  EXPECT_EQ(d->BitDepth, c.bits);
  // Every fixture holds about one second; 0.06 s leaves room for codec padding.
  EXPECT_NEAR(d->Duration, 1.0, 0.06);
  EXPECT_NEAR(d->TotalDuration, 1.0, 0.06);
  EXPECT_GT(d->Bitrate, 0);
  double peak = 0;
  for (double v : d->Samples) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.5);  // a -3 dB tone, not noise or silence
  EXPECT_LE(peak, 1.0);

  auto p = ProbeInfo(path);
  ASSERT_TRUE(p.has_value()) << p.error().Message();
  EXPECT_EQ(p->Format, c.format);
  EXPECT_EQ(p->SampleRate, c.rate);
  EXPECT_EQ(p->Channels, c.channels);
  EXPECT_EQ(p->BitDepth, c.bits);

  // expected starts at −1, so a begin callback that never ran cannot match the count.
  int64_t expected = -1, streamed = 0;
  int begun_channels = 0, begun_bits = 0;
  auto st = streamAudio(
      path,
      [&](int ch, int, int bits, int64_t e) {
        begun_channels = ch;
        begun_bits = bits;
        expected = e;
      },
      [&](float, float, float) { ++streamed; });
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  EXPECT_EQ(begun_channels, c.channels);
  EXPECT_EQ(begun_bits, c.bits);
  // All fixtures are under the cap, so the decoded mono count must equal the streamed frames.
  EXPECT_EQ(int64_t(d->Samples.size()), streamed);
  EXPECT_EQ(expected, streamed);
  // The probed length times the rate, rounded, must give the same frame count.
  EXPECT_EQ(int64_t(std::llround(p->TotalDuration * c.rate)), streamed);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryFormat,
    ::testing::Values(FormatCase{"s16_stereo.wav", "wav", 44100, 2, 16},
                      FormatCase{"s24_mono.wav", "wav", 48000, 1, 24},
                      FormatCase{"f32_stereo.wav", "wav", 44100, 2, 32},
                      FormatCase{"u8_mono.wav", "wav", 22050, 1, 8},
                      FormatCase{"s16_stereo.aiff", "aiff", 44100, 2, 16},
                      FormatCase{"s24_mono.aiff", "aiff", 48000, 1, 24},
                      FormatCase{"sowt.aiff", "aiff", 44100, 2, 16},
                      FormatCase{"stereo.flac", "flac", 44100, 2, 16},
                      FormatCase{"stereo.ogg", "ogg", 44100, 2, 16},
                      FormatCase{"stereo.mp3", "mp3", 44100, 2, 16},
                      FormatCase{"mono.mp3", "mp3", 44100, 2, 16},
                      FormatCase{"stereo.m4a", "m4a", 44100, 2, 16}),
    [](const auto& info) {
      std::string n = info.param.fixture;
      // Test names may hold only letters, digits and underscores: "s16_stereo.wav" becomes
      // "s16_stereo_wav".
      for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The same tone decodes to the same values whatever the lossless container.
TEST(Decode, LosslessContainersGiveTheSameSamples) {
  auto wav = Decode(Fixture("s16_stereo.wav"));
  ASSERT_TRUE(wav.has_value());
  // Compared exactly, so big-endian AIFF, little-endian sowt and FLAC must give bit-for-bit the
  // same doubles as WAV.
  for (const char* other : {"s16_stereo.aiff", "sowt.aiff", "stereo.flac"}) {
    auto d = Decode(Fixture(other));
    ASSERT_TRUE(d.has_value()) << other;
    ASSERT_EQ(d->Samples.size(), wav->Samples.size()) << other;
    EXPECT_EQ(d->Samples, wav->Samples) << other;
  }
}

// Decoding shares nothing between calls: every format at once on many
// threads gives what one thread gives.
TEST(Decode, ManyThreadsAtOnce) {
  const std::vector<std::string> paths = {Fixture("s16_stereo.wav"), Fixture("sowt.aiff"), Fixture("stereo.flac"),
                                          Fixture("stereo.ogg"), Fixture("stereo.mp3"), Fixture("mono.mp3")};
  std::vector<std::vector<double>> want;
  for (const std::string& p : paths) want.push_back(Decode(p).value().Samples);
  // Four decodes of each of the six files at once.
  std::vector<int> mismatches(paths.size() * 4);
  {
    // The jthreads join when this block ends, before the results are checked.
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < mismatches.size(); ++i) {
      threads.emplace_back([&, i] {
        auto d = Decode(paths[i % paths.size()]);
        // Records 1 for a failure or for any difference from the single-threaded result.
        mismatches[i] = !d || d->Samples != want[i % paths.size()];
      });
    }
  }
  EXPECT_THAT(mismatches, ::testing::Each(0));
}

TEST(Decode, ChoosesTheReaderByTheLowerCasedExtension) {
  const testing::TempDir dir;
  const std::string wav = dir.Join("Tone.WAV");
  testfx::Tool({"cp", Fixture("s16_stereo.wav"), wav});
  const std::string aiff = dir.Join("Tone.Aiff");
  testfx::Tool({"cp", Fixture("s16_stereo.aiff"), aiff});
  const std::string m4b = dir.Join("book.m4b");
  // A copy of the M4A fixture under ".m4b" takes the conversion path and reports "m4a".
  testfx::Tool({"cp", Fixture("stereo.m4a"), m4b});
  EXPECT_EQ(Decode(wav)->Format, "wav");
  EXPECT_EQ(Decode(aiff)->Format, "aiff");
  EXPECT_EQ(Decode(m4b)->Format, "m4a");
}

TEST(Decode, RefusesUnknownExtensionsWithoutTheSharedIdentity) {
  const testing::TempDir dir;
  const std::string txt = dir.WriteFile("notes.txt", "hello");
  // A dot in a directory name is not an extension, so the message ends after the colon.
  const std::string dotted = dir.WriteFile("folder.d/noext", "x");
  struct Case {
    std::string path, message;
  } cases[] = {{txt, "unsupported format: .txt"},
               {dir.WriteFile("noext", "x"), "unsupported format: "},
               {dotted, "unsupported format: "},
               {dir.Join("a.xyz"), "unsupported format: .xyz"}};
  for (const Case& c : cases) {
    auto d = Decode(c.path);
    ASSERT_FALSE(d.has_value()) << c.path;
    EXPECT_EQ(d.error().Message(), c.message);
    EXPECT_FALSE(d.error().Is(ErrUnsupportedFormat));
    // ProbeInfo refuses the same paths with the same messages.
    auto p = ProbeInfo(c.path);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().Message(), c.message);
  }
}

TEST(Decode, MissingFileGivesTheSystemError) {
  // FLAC is checked separately because its reader wraps the open error in "flac open: ".
  for (const char* name : {"gone.wav", "gone.aiff", "gone.ogg", "gone.mp3"}) {
    const std::string path = testfx::FixtureDir().Join(name);
    auto d = Decode(path);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().Message(), "open " + path + ": no such file or directory");
  }
  auto f = Decode(testfx::FixtureDir().Join("gone.flac"));
  ASSERT_FALSE(f.has_value());
  EXPECT_THAT(f.error().Message(), ::testing::StartsWith("flac open: open "));
}

TEST(Decode, GarbageBehindAKnownExtensionFailsWithTheReadersContext) {
  const testing::TempDir dir;
  struct Case {
    std::string name, prefix;
  } cases[] = {{"a.wav", "wav: invalid file"},     {"a.aiff", "aiff: invalid file"},
               {"a.flac", "flac open: "},          {"a.ogg", "ogg decode: "},
               {"a.mp3", "mp3 decode: "}};
  for (const Case& c : cases) {
    // 4,096 'x' bytes match no header of any format.
    auto d = Decode(dir.WriteFile(c.name, std::string(4096, 'x')));
    ASSERT_FALSE(d.has_value()) << c.name;
    EXPECT_THAT(d.error().Message(), ::testing::StartsWith(c.prefix));
  }
}

// A five-minute stereo WAV at 44.1 kHz: 122 reads of 32,768 frames.
TEST(DecodeCap, StereoWavStopsAfterTheReadThatReachesNinetySeconds) {
  auto d = Decode(testfx::SilentWav("five_min_stereo.wav", 2, 44100, 300));
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  // 122 × 32,768 frames, the first multiple of the read size at or above 3,969,000.
  EXPECT_EQ(d->Samples.size(), 3'997'696u);
  EXPECT_NEAR(d->Duration, 90.65, 0.01);
  // The total comes from the header, not from the capped decode.
  EXPECT_DOUBLE_EQ(d->TotalDuration, 300);
  EXPECT_EQ(d->Channels, 2);
  EXPECT_EQ(d->Bitrate, 1411);
}

TEST(DecodeCap, MonoWavKeepsAboutThreeMinutes) {
  auto d = Decode(testfx::SilentWav("five_min_mono.wav", 1, 44100, 300));
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  // The mono cap is 7,938,000 frames, reached after 243 reads: 243 × 32,768 = 7,962,624.
  EXPECT_EQ(d->Samples.size(), 7'962'624u);
  EXPECT_NEAR(d->Duration, 180.56, 0.01);
}

TEST(DecodeCap, Mp3StopsJustAboveTheCap) {
  const std::string path = testfx::FixtureDir().Join("long.mp3");
  // 100 s of silent stereo at 32 kbit/s, longer than the 90 s a stereo file may decode.
  testfx::Tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "100",
                "-c:a", "libmp3lame", "-b:a", "32k", path});
  auto d = Decode(path);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  // The read that crossed 7,938,000 values brought at most 4,096 values.
  EXPECT_GT(d->Samples.size(), 3'969'000u);
  EXPECT_LE(d->Samples.size(), 3'969'000u + 2'048u);
  EXPECT_NEAR(d->TotalDuration, 100, 0.1);
}

TEST(DecodeCap, StreamingHasNoCap) {
  // Ten minutes of stereo: 600 × 44,100 = 26,460,000 frames, far past the decode cap.
  const std::string path = testfx::SilentWav("ten_min_stereo.wav", 2, 44100, 600);
  int64_t expected = 0, frames = 0;
  auto st = streamAudio(path, [&](int, int, int, int64_t e) { expected = e; }, [&](float, float, float) { ++frames; });
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(expected, 26'460'000);
  EXPECT_EQ(frames, 26'460'000);
}

TEST(DecodeWAV, DamageAfterTheHeaderEndsQuietly) {
  // The data chunk says 1 s, the file holds 0.25 s of it.
  const std::string full = testfx::RiffWave(testfx::WavFmt(1, 8000, 16) + testfx::RiffChunk("data", std::string(16000, '\x10')));
  // Mono 16-bit audio at 8 kHz needs 16,000 bytes per second; the 44 header bytes plus 4,000 data
  // bytes leave 2,000 samples.
  const std::string path = testfx::WriteBytes("truncated.wav", full.substr(0, 44 + 4000));
  auto d = Decode(path);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_EQ(d->Samples.size(), 2000u);
  EXPECT_DOUBLE_EQ(d->TotalDuration, 1.0);
}

TEST(DecodeWAV, HeaderWithoutSamplesIsInvalid) {
  // A data chunk with no bytes makes the file invalid rather than empty.
  const std::string path = testfx::WriteBytes("empty.wav", testfx::RiffWave(testfx::WavFmt(2, 44100, 16) + testfx::RiffChunk("data", "")));
  auto d = Decode(path);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Message(), "wav: invalid file");
}

TEST(DecodeWAV, ChunksWithOddPadBytesAreWalked) {
  // An odd "junk" chunk with its pad byte before the format chunk.
  std::string data;
  // 16,384 / 32,768 = 0.5 for each of the two samples.
  testfx::PutLE(data, uint16_t(16384), 2);
  const std::string path = testfx::WriteBytes(
      "padded.wav", testfx::RiffWave(testfx::RiffChunk("junk", "abc") + testfx::WavFmt(1, 8000, 16) +
                                     testfx::RiffChunk("data", data + data)));
  auto d = Decode(path);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_THAT(d->Samples, ::testing::ElementsAre(0.5, 0.5));
}

TEST(DecodeWAV, EightBitDataIsUnsignedAndAiffEightBitIsSigned) {
  // In 8-bit WAV, 0x80 is the zero line.
  auto wav = Decode(testfx::WriteBytes(
      "u8_silence.wav", testfx::RiffWave(testfx::WavFmt(1, 8000, 8) + testfx::RiffChunk("data", std::string(8, '\x80')))));
  ASSERT_TRUE(wav.has_value()) << wav.error().Message();
  EXPECT_THAT(wav->Samples, ::testing::Each(0.0));
  EXPECT_EQ(wav->Samples.size(), 8u);

  auto aiff = Decode(testfx::WriteBytes(
      "s8.aiff", testfx::Form("AIFF", testfx::AiffComm(1, 2, 8, 8000) + testfx::AiffSsnd(std::string("\xff\x7f", 2)))));
  ASSERT_TRUE(aiff.has_value()) << aiff.error().Message();
  EXPECT_THAT(aiff->Samples, ::testing::ElementsAre(-1.0 / 128, 127.0 / 128));
}

TEST(DecodeAIFF, OnlyUncompressedAiffCIsRead) {
  const std::string data(400, '\0');
  auto none = Decode(testfx::WriteBytes(
      "none.aiff", testfx::Form("AIFC", testfx::AiffComm(1, 200, 16, 8000, "NONE") + testfx::AiffSsnd(data))));
  // AIFF-C with "NONE" compression is read like plain AIFF.
  EXPECT_TRUE(none.has_value());
  auto ima = testfx::WriteBytes(
      "ima4.aiff", testfx::Form("AIFC", testfx::AiffComm(1, 200, 16, 8000, "ima4") + testfx::AiffSsnd(data)));
  auto d = Decode(ima);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Message(), "aiff: invalid file");
  // streamAudio refuses ima4 before calling the begin callback.
  auto st = streamAudio(ima, [](int, int, int, int64_t) { ADD_FAILURE() << "began"; }, [](float, float, float) {});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "invalid audio format");
}

TEST(DecodeAIFF, ReadsTheEightyBitRate) {
  for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
    // The sample rate is stored in COMM as an 80-bit float; each rate must read back exactly, and
    // with the frame count equal to the rate the total is one second.
    auto p = ProbeInfo(testfx::WriteBytes(
        "rate.aiff", testfx::Form("AIFF", testfx::AiffComm(2, uint32_t(rate), 16, rate) + testfx::AiffSsnd(""))));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->SampleRate, int(rate));
    EXPECT_DOUBLE_EQ(p->TotalDuration, 1.0);
  }
}

TEST(Decode, Helpers) {
  // The trailing 9 belongs to no whole frame and is dropped.
  EXPECT_THAT(toMono({1, 3, 5, 7, 9}, 2), ::testing::ElementsAre(2, 6));
  EXPECT_THAT(toMono({1, 3, 5}, 1), ::testing::ElementsAre(1, 3, 5));
  EXPECT_THAT(toMono({1, 3}, 0), ::testing::ElementsAre(1, 3));
  EXPECT_EQ(pcmBitrate(44100, 16, 2), 1411);
  // 48,000 × 24 × 1 = 1,152,000 bit/s; a rate or channel count of zero gives 0.
  EXPECT_EQ(pcmBitrate(48000, 24, 1), 1152);
  EXPECT_EQ(pcmBitrate(0, 16, 2), 0);
  EXPECT_EQ(pcmBitrate(44100, 16, 0), 0);
}

}  // namespace
}  // namespace mt::analysis
