/*
 * Checks ProbeInfo and avgBitrate on files written by the testfx helpers and on fixtures. The
 * tests cover PCM bitrates taken from the header, damaged PCM headers that still succeed, FLAC
 * with no total sample count, average-bitrate edge cases, and the prefix each failure carries.
 */
#include "services/analysis/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

using namespace testfx;

TEST(Probe, PcmBitratesComeFromTheHeader) {
  // 1411 is 44,100 × 16 × 2 / 1000 truncated. The file's size plays no part in a PCM bitrate.
  auto wav = ProbeInfo(SilentWav("ten.wav", 2, 44100, 10));
  ASSERT_TRUE(wav.has_value());
  EXPECT_DOUBLE_EQ(wav->TotalDuration, 10);
  EXPECT_EQ(wav->Bitrate, 1411);
  auto aiff = ProbeInfo(Fixture("s24_mono.aiff"));
  ASSERT_TRUE(aiff.has_value());
  EXPECT_EQ(aiff->Bitrate, 1152);
}

TEST(Probe, DamagedPcmHeadersProbeAsZeros) {
  for (const char* name : {"text.wav", "text.aiff"}) {
    // Plain text under a .wav or .aiff name still succeeds, with every field zero except the depth
    // of 16.
    auto p = ProbeInfo(WriteBytes(name, "this is not audio, only text"));
    ASSERT_TRUE(p.has_value()) << name;
    EXPECT_EQ(p->SampleRate, 0);
    EXPECT_EQ(p->Channels, 0);
    EXPECT_EQ(p->BitDepth, 16);
    EXPECT_EQ(p->TotalDuration, 0);
    EXPECT_EQ(p->Bitrate, 0);
  }
  EXPECT_EQ(ProbeInfo(FixtureDir().Join("text.wav"))->Format, "wav");
  EXPECT_EQ(ProbeInfo(FixtureDir().Join("text.aiff"))->Format, "aiff");
}

TEST(Probe, FlacWithoutATotalHasNoLengthOrBitrate) {
  // STREAMINFO (last block): 4096-sample blocks, 44.1 kHz, 2 channels,
  // 16 bits, 0 total samples.
  std::string info;
  // STREAMINFO layout: minimum and maximum block size (2 bytes each), then minimum and maximum
  // frame size (3 bytes each, 0 for unknown), the 8 packed bytes and a 16-byte MD5, 34 bytes in
  // all.
  PutBE(info, 4096, 2);
  PutBE(info, 4096, 2);
  PutBE(info, 0, 3);
  PutBE(info, 0, 3);
  // 20 bits rate, 3 bits channels-1, 5 bits bits-1, 36 bits total.
  const uint64_t packed = (uint64_t(44100) << 44) | (uint64_t(1) << 41) | (uint64_t(15) << 36);
  PutBE(info, packed, 8);
  info += std::string(16, '\0');  // MD5
  std::string file = "fLaC";
  // 0x80 sets the last-metadata-block flag with block type 0, which is STREAMINFO.
  file.push_back('\x80');
  PutBE(file, info.size(), 3);
  auto p = ProbeInfo(WriteBytes("nototal.flac", file + info));
  ASSERT_TRUE(p.has_value()) << p.error().Message();
  EXPECT_EQ(p->SampleRate, 44100);
  EXPECT_EQ(p->Channels, 2);
  EXPECT_EQ(p->BitDepth, 16);
  EXPECT_EQ(p->TotalDuration, 0);
  EXPECT_EQ(p->Bitrate, 0);
}

TEST(Probe, AverageBitrate) {
  const std::string path = WriteBytes("48000.bin", std::string(48000, 'x'));
  // 48,000 × 8 / 3 / 1000 = 128 exactly.
  EXPECT_EQ(avgBitrate(path, 3), 128);
  EXPECT_EQ(avgBitrate(path, 0), 0);
  EXPECT_EQ(avgBitrate(path, -1), 0);
  EXPECT_EQ(avgBitrate(WriteBytes("empty.bin", ""), 3), 0);
  EXPECT_EQ(avgBitrate(FixtureDir().Join("missing.bin"), 3), 0);
}

TEST(Probe, OpeningAndSetUpFailures) {
  const std::string gone = FixtureDir().Join("gone.ogg");
  auto missing = ProbeInfo(gone);
  ASSERT_FALSE(missing.has_value());
  // The open failure has no "ogg probe: " prefix because the reader flags it as an open failure.
  EXPECT_EQ(missing.error().Message(), "open " + gone + ": no such file or directory");
  struct Case {
    std::string name, prefix;
  } cases[] = {{"bad.flac", "flac open: "}, {"bad.ogg", "ogg probe: "}, {"bad.mp3", "mp3 probe: "}};
  for (const Case& c : cases) {
    // 5,000 filler bytes open but fail to parse, so each error takes its format's prefix.
    auto p = ProbeInfo(WriteBytes(c.name, std::string(5000, 'q')));
    ASSERT_FALSE(p.has_value()) << c.name;
    EXPECT_THAT(p.error().Message(), ::testing::StartsWith(c.prefix));
  }
}

}  // namespace
}  // namespace mt::analysis
