/*
 * Exercises ExportSamples. Inputs are WAV files built byte by byte or sox tones in the fixture's
 * media folder, and exports go to an "export" folder. ReadWords decodes the written files back
 * into signed integers so the tests can check depth, rate, channel mixing, whole-length decoding
 * and per-input failures.
 */
#include <cstring>

#include "base/files.h"
#include "services/analysis/pcm_file.h"
#include "services/player/player_fixture_test.h"

namespace mt::player {
namespace {

using analysis::testfx::PutLE;
using analysis::testfx::RiffChunk;
using analysis::testfx::RiffWave;
using analysis::testfx::WavFmt;
using testfx::PlayerTest;

// The parsed header plus each decoded sample word, sign-extended.
struct Written {
  analysis::PcmHeader header;
  std::vector<int32_t> words;
};

// The integer words of a written 16- or 24-bit file, read from its bytes.
Written ReadWords(const std::string& path) {
  Written w;
  auto f = analysis::PcmFile::Open(path, analysis::PcmContainer::kWAV);
  EXPECT_TRUE(f.has_value());
  if (!f) return w;
  w.header = (*f)->Header();
  // The file is read again as raw bytes; data_offset and AvailableDataBytes locate the samples
  // inside it.
  const std::string all = *files::ReadFile(path);
  const int width = w.header.bits / 8;
  const std::string data = all.substr(size_t(w.header.data_offset), size_t((*f)->AvailableDataBytes()));
  for (size_t i = 0; i + size_t(width) <= data.size(); i += size_t(width)) {
    int32_t v = 0;
    // Little-endian assembly: the bytes FF 7F at width 2 give 0x7FFF, which is 32767.
    for (int b = 0; b < width; ++b) v |= int32_t(uint8_t(data[i + size_t(b)])) << (8 * b);
    // Sign extension: at width 2, 0x8001 (32769) has bit 15 set and becomes 32769 - 65536 =
    // -32767.
    if (v & (1 << (8 * width - 1))) v -= 1 << (8 * width);
    w.words.push_back(v);
  }
  return w;
}

class ExportTest : public PlayerTest {
 protected:
  std::string out() { return dir.Join("export"); }
};

TEST_F(ExportTest, FullScaleIsSymmetricAtEachDepth) {
  std::string floats;
  // 1.5 and -2.0 lie beyond full scale, and the expected words show them clipped to the largest
  // magnitude.
  for (float v : {1.0f, -1.0f, 0.5f, 1.5f, -2.0f, 0.0f}) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutLE(floats, bits, 4);
  }
  // One channel at 8000 Hz holding the six 32-bit floats above.
  const std::string src = dir.WriteFile("media/full.wav", RiffWave(WavFmt(1, 8000, 32, 3) + RiffChunk("data", floats)));
  struct Case {
    int asked, bits;
    std::vector<int32_t> want;
  };
  // Asking for 32 or 0 bits gives 16, because only 24 selects 24 bits. -1.0 maps to -32767 rather
  // than -32768, and 0.5 gives 16383, not 16384.
  const Case cases[] = {
      {16, 16, {32767, -32767, 16383, 32767, -32767, 0}},
      {32, 16, {32767, -32767, 16383, 32767, -32767, 0}},
      {0, 16, {32767, -32767, 16383, 32767, -32767, 0}},
      {24, 24, {8388607, -8388607, 4194303, 8388607, -8388607, 0}},
  };
  for (const Case& c : cases) {
    // A sample rate of 0 keeps the source's 8000 Hz, as the header check below shows.
    auto r = svc->ExportSamples({src}, {0, c.asked, out()});
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    ASSERT_EQ(r->Written, std::vector<std::string>{out() + "/full.wav"});
    const Written w = ReadWords(r->Written[0]);
    EXPECT_EQ(w.header.bits, c.bits) << c.asked;
    EXPECT_EQ(w.header.sample_rate, 8000);
    EXPECT_EQ(w.words, c.want) << c.asked;
  }
}

TEST_F(ExportTest, StereoBecomesTheMeanOfItsChannels) {
  std::string pcm;
  for (int i = 0; i < 100; ++i) {
    // Left at 16384 and right at 0 average to 8192, or 0.25 of full scale; 0.25 * 32767 = 8191.75,
    // which is written as 8191.
    PutLE(pcm, 16384, 2);
    PutLE(pcm, 0, 2);
  }
  const std::string src = dir.WriteFile("media/lr.wav", RiffWave(WavFmt(2, 44100, 16) + RiffChunk("data", pcm)));
  auto r = svc->ExportSamples({src}, {44100, 16, out()});  // the file's own rate: no resampling
  ASSERT_TRUE(r.has_value());
  const Written w = ReadWords(out() + "/lr.wav");
  EXPECT_EQ(w.header.channels, 1);
  EXPECT_EQ(w.words, std::vector<int32_t>(100, 8191));
}

TEST_F(ExportTest, ResamplesToTheAskedRate) {
  // A one-second 48 kHz stereo 24-bit tone, exported at 44.1 kHz.
  const std::string src = Tone("hi.wav", {"-r", "48000", "-c", "2", "-b", "24"});
  auto r = svc->ExportSamples({src}, {44100, 24, out()});
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->Failed.empty());
  const Written w = ReadWords(out() + "/hi.wav");
  EXPECT_EQ(w.header.sample_rate, 44100);
  EXPECT_EQ(w.header.channels, 1);
  EXPECT_EQ(w.header.bits, 24);
  // One second at 44100 Hz gives about 44100 words; the tolerance of 2 allows for the resampler's
  // edges.
  EXPECT_NEAR(double(w.words.size()), 44100, 2);
}

TEST_F(ExportTest, ALongSourceExportsWhole) {
  // 180 seconds of tone; a whole export needs 180 * 44100 frames * 2 bytes = 15876000 data bytes,
  // with no early cut.
  const std::string src = Tone("long.wav", {"-r", "44100", "-c", "2", "-b", "16"}, "180");
  auto r = svc->ExportSamples({src}, {0, 16, out()});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->Written.size(), 1u);
  auto f = analysis::PcmFile::Open(r->Written[0], analysis::PcmContainer::kWAV);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ((*f)->AvailableDataBytes(), int64_t(180) * 44100 * 2);
}

TEST_F(ExportTest, FailedInputsAreListedAndTheRestGoOn) {
  const std::string good = Tone("good.flac", {"-r", "22050", "-c", "1", "-b", "16"});
  const std::string junk = dir.WriteFile("media/junk.xyz", "no audio");
  // "private" is not an allowed root, so checkAllowed rejects this input.
  const std::string outside = dir.WriteFile("private/p.wav", "x");
  const std::string self = Tone("self.wav", {"-r", "22050", "-c", "2", "-b", "16"});
  const std::string before = *files::ReadFile(self);

  // Failures are listed in input order, and the good input between them is still written.
  auto r = svc->ExportSamples({junk, good, outside}, {0, 16, out()});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Written, std::vector<std::string>{out() + "/good.wav"});
  EXPECT_EQ(r->Failed, (std::vector<std::string>{junk, outside}));
  // The junk input left no output file behind.
  EXPECT_FALSE(files::Lexists(out() + "/junk.wav"));

  // A source in the output folder is never overwritten by its own export.
  auto into_source = svc->ExportSamples({self}, {0, 16, media});
  ASSERT_TRUE(into_source.has_value());
  EXPECT_EQ(into_source->Failed, std::vector<std::string>{self});
  EXPECT_EQ(*files::ReadFile(self), before);
}

TEST_F(ExportTest, OutputFolderFailures) {
  // An empty output folder fails before anything is created.
  EXPECT_EQ(svc->ExportSamples({}, {0, 16, ""}).error().Message(), "output directory required");
  const std::string file = dir.WriteFile("plain", "x");
  // A folder below a regular file cannot be created; the error keeps MkdirAll's cause behind a
  // "create out dir: " prefix.
  auto r = svc->ExportSamples({}, {0, 16, file + "/sub"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message().rfind("create out dir: ", 0), 0u) << r.error().Message();
}

}  // namespace
}  // namespace mt::player
