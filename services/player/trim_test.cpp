/*
 * Exercises Service::TrimSample on tones made by the fixture's Tone helper. Integer and float WAV
 * slices are checked against the source's own stored bytes or decoded values. Sibling outputs get
 * numbered names and copy the source's permission bits, while in-place trims keep the sample row
 * but clear its analysis stamps. ReadData and ReadValues read files through analysis::PcmFile: one
 * gives the header and raw data chunk, the other the decoded values. Refusals checks each rejected
 * request and that no output file is left behind.
 */
#include <sys/stat.h>

#include "base/files.h"
#include "services/analysis/pcm_file.h"
#include "services/player/player_fixture_test.h"

namespace mt::player {
namespace {

using testfx::PlayerTest;

// The header of a WAV file plus its data chunk exactly as stored, so a trimmed output can be
// compared byte for byte with a slice of the source.
struct Data {
  analysis::PcmHeader header;
  std::string bytes;  // the data chunk as stored
};

// Takes the header from PcmFile, then cuts the data chunk out of the whole file by data_offset and
// AvailableDataBytes. When the open fails it records a test failure and returns an empty Data, so
// later comparisons fail.
Data ReadData(const std::string& path) {
  Data d;
  auto f = analysis::PcmFile::Open(path, analysis::PcmContainer::kWAV);
  EXPECT_TRUE(f.has_value());
  if (!f) return d;
  d.header = (*f)->Header();
  auto all = files::ReadFile(path);
  EXPECT_TRUE(all.has_value());
  d.bytes = all->substr(size_t(d.header.data_offset), size_t((*f)->AvailableDataBytes()));
  return d;
}

// Decodes the whole file into values, up to 4096 per read, appending only the filled part of each
// read until Read reports an end other than kMore.
std::vector<double> ReadValues(const std::string& path) {
  auto f = analysis::PcmFile::Open(path, analysis::PcmContainer::kWAV);
  EXPECT_TRUE(f.has_value());
  std::vector<double> out, buf(4096);
  for (;;) {
    auto r = (*f)->Read(buf.data(), buf.size());
    out.insert(out.end(), buf.begin(), buf.begin() + long(r.filled));
    if (r.end != analysis::ReadEnd::kMore) break;
  }
  return out;
}

class TrimTest : public PlayerTest {};

TEST_F(TrimTest, IntegerPCMIsTheSourcesByteSlice) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int rate, channels, bits;
  };
  // The cases cover unsigned 8-bit and signed 16-, 24- and 32-bit integer data, three channels,
  // and an upper-case .WAV name with an explicit wav type.
  const Case cases[] = {
      {"s16.wav", {"-r", "44100", "-c", "2", "-b", "16"}, 44100, 2, 16},
      {"s24.wav", {"-r", "48000", "-c", "2", "-b", "24"}, 48000, 2, 24},
      {"u8.wav", {"-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned-integer"}, 22050, 1, 8},
      {"s32.WAV", {"-t", "wav", "-r", "8000", "-c", "3", "-b", "32"}, 8000, 3, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = Tone(c.name, c.args);
    auto r = svc->TrimSample({src, 0.25, 0.5, false});
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->SampleRate, c.rate);
    EXPECT_EQ(r->Channels, c.channels);
    EXPECT_EQ(r->BitDepth, c.bits);
    EXPECT_EQ(r->SampleID, 0);  // not a library sample
    // Frame bounds truncate seconds times rate: at 44100 Hz, 0.25 s gives frame 11025 and 0.5 s
    // gives frame 22050, so Duration is 11025/44100 = 0.25 s.
    const int64_t start = int64_t(0.25 * c.rate), end = int64_t(0.5 * c.rate);
    EXPECT_DOUBLE_EQ(r->Duration, double(end - start) / c.rate);

    const Data in = ReadData(src), out = ReadData(r->Path);
    EXPECT_FALSE(out.header.is_float);
    EXPECT_EQ(out.header.bits, c.bits);
    // Block is bytes per frame: 3 channels of 32 bits give 12, so the s32 case expects 2000 frames
    // starting at byte 2000*12 = 24000.
    const size_t block = size_t(c.channels * c.bits / 8);
    EXPECT_EQ(out.bytes, in.bytes.substr(size_t(start) * block, size_t(end - start) * block));
  }
}

TEST_F(TrimTest, FloatStaysFloatAndSoundsTheSame) {
  const std::string src = Tone("f32.wav", {"-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point"});
  auto r = svc->TrimSample({src, 0.1, 0.2, false});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  const Data out = ReadData(r->Path);
  EXPECT_TRUE(out.header.is_float);
  EXPECT_EQ(out.header.bits, 32);
  const std::vector<double> in = ReadValues(src), got = ReadValues(r->Path);
  // Values are interleaved, so frame counts are doubled for two channels: start = 4410*2 = 8820
  // and n = (8820-4410)*2 = 8820 values.
  const size_t start = size_t(0.1 * 44100) * 2, n = (size_t(0.2 * 44100) - size_t(0.1 * 44100)) * 2;
  ASSERT_EQ(got.size(), n);
  // Exact equality is required, so any conversion of the float samples would fail here.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), in.begin() + long(start)));
}

TEST_F(TrimTest, SiblingsAreNumberedAndKeepPermissions) {
  const std::string src = Tone("loop.wav", {"-r", "8000", "-c", "1", "-b", "16"});
  // A distinctive mode on the source lets each output's permission bits be traced back to it.
  ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
  // Repeated trims of one source must not overwrite each other: the first takes the _trim suffix
  // and later ones add _2, then _3.
  for (const char* want : {"loop_trim.wav", "loop_trim_2.wav", "loop_trim_3.wav"}) {
    auto r = svc->TrimSample({src, 0, 0.5, false});
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->Path, media + "/" + want);
    struct stat st{};
    ASSERT_EQ(::stat(r->Path.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

TEST_F(TrimTest, ARangeIsClampedToTheAudio) {
  const std::string src = Tone("one.wav", {"-r", "8000", "-c", "1", "-b", "16"});
  auto r = svc->TrimSample({src, -3, 10, false});  // the whole second
  ASSERT_TRUE(r.has_value());
  // Start -3 clamps to frame 0 and end 10 to the one second of audio, so the output carries the
  // source's data chunk unchanged.
  EXPECT_DOUBLE_EQ(r->Duration, 1.0);
  EXPECT_EQ(ReadData(r->Path).bytes, ReadData(src).bytes);
}

TEST_F(TrimTest, InPlaceKeepsThePathAndRowAndMakesItPending) {
  const std::string src = Tone("snare.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  const int64_t id = AddSample(src, "old");
  {
    auto lease = store->writer();
    // Sets analysis stamps and a custom name, so the trim can be seen clearing the stamps while
    // keeping the name.
    ASSERT_TRUE((*lease)->Exec("UPDATE samples SET analyzed_at = 1, ai_tagged_at = 1, name = 'Snare'"));
  }
  auto r = svc->TrimSample({src, 0, 0.5, true});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Path, src);
  EXPECT_TRUE(r->InPlace);
  EXPECT_EQ(r->SampleID, id);
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM samples"), 1);
  const int64_t size = *files::FileSize(src);
  // 44 bytes of canonical header plus 0.5 s of mono 16-bit audio at 44100 Hz: 22050 frames of 2
  // bytes each.
  EXPECT_EQ(size, 44 + 22050 * 2);
  EXPECT_EQ(QueryInt("SELECT size FROM samples"), size);
  // The row keeps its name but gets a new hash and null analysis stamps, which marks it pending.
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM samples WHERE name = 'Snare' AND hash != 'old' AND "
                     "analyzed_at IS NULL AND ai_tagged_at IS NULL"),
            1);
}

TEST_F(TrimTest, ASiblingOfASampleIsIndexedBesideIt) {
  const std::string src = Tone("hat.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  const int64_t id = AddSample(src, "hat");
  auto r = svc->TrimSample({src, 0.5, 1, false});
  ASSERT_TRUE(r.has_value());
  EXPECT_NE(r->SampleID, 0);
  EXPECT_NE(r->SampleID, id);
  // The sibling's row sits in the same folder as the source sample and records the new file's
  // size.
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM samples WHERE name = 'hat_trim.wav' AND folder_id = " +
                     std::to_string(folder_id) + " AND size = " + std::to_string(*files::FileSize(r->Path))),
            1);
}

TEST_F(TrimTest, Refusals) {
  const std::string wav = Tone("r.wav", {"-r", "8000", "-c", "1", "-b", "16"});
  const std::string aiff = Tone("r.aiff", {"-r", "8000", "-c", "1", "-b", "16"});
  const std::string alaw = Tone("alaw.wav", {"-r", "8000", "-c", "1", "-e", "a-law"});
  // Its content is not audio, yet the expected error is about the path rather than the format.
  const std::string outside = dir.WriteFile("private/p.wav", "x");
  struct Case {
    TrimOptions options;
    std::string message;
  };
  // Both ends of the second case truncate to frame 4000 at 8 kHz. A start at 2 s lies past the one
  // second of audio, and a-law is refused even for an in-place trim.
  const Case cases[] = {
      {{aiff, 0, 0.5, false}, "trim only supports WAV files"},
      {{wav, 0.5, 0.5, false}, "empty selection"},
      {{wav, 0.5, 0.50001, false}, "empty selection"},  // the same frame at 8 kHz
      {{wav, 2, 3, false}, "selection outside audio"},
      {{alaw, 0, 0.5, true}, "trim only supports PCM and float WAV files"},
      {{outside, 0, 0.5, false}, "path not allowed: " + outside},
  };
  for (const Case& c : cases) {
    auto r = svc->TrimSample(c.options);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().Message(), c.message);
  }
  EXPECT_FALSE(files::Lexists(media + "/r_trim.wav"));  // no placeholder left behind
  EXPECT_FALSE(files::Lexists(media + "/alaw_trim.wav"));
}

}  // namespace
}  // namespace mt::player
