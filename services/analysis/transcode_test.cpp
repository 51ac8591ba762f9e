/*
 * Tests transcoding through Decode, ProbeInfo and streamAudio. $PATH points at a folder of
 * shell-script fakes and $TMPDIR at a private folder. Each fake logs its arguments and either
 * copies a WAV fixture to its output argument or fails. That lets tests check argument lists,
 * converter preference, error text and that no temporary file remains. The last test uses the real
 * converter with only the temporary folder redirected.
 */
#include "services/analysis/transcode.h"

#include <dirent.h>
#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "services/analysis/decode.h"
#include "services/analysis/probe.h"
#include "services/analysis/stream.h"
#include "services/analysis/test_fixtures.h"
#include "testing/scoped_env.h"

namespace mt::analysis {
namespace {

// A folder that stands in for $PATH and another for $TMPDIR, so a test sees
// exactly which converters exist and which temporary files remain.
class Converters : public ::testing::Test {
 protected:
  void SetUp() override {
    m4a_ = testfx::Fixture("stereo.m4a");
    wav_ = testfx::Fixture("s16_stereo.wav");
    bin_ = dir_.MakeDir("bin");
    tmp_ = dir_.MakeDir("tmp");
    // $PATH holds only this folder, so no converter is found until a test adds a fake.
    path_.emplace("PATH", bin_);
    tmpdir_.emplace("TMPDIR", tmp_);
  }
  void TearDown() override {
    // Restored in reverse order of SetUp.
    tmpdir_.reset();
    path_.reset();
  }
  // A fake converter: logs its arguments and runs `body`.
  void Fake(const std::string& name, const std::string& body) {
    // The argument log is written beside bin, outside $TMPDIR, so TempFiles sees only converter
    // output.
    dir_.WriteFile("bin/" + name,
                   "#!/bin/sh\necho \"$@\" > " + dir_.Join(name + ".args") + "\n" + body + "\n", 0755);
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(tmp_.c_str());
    while (dirent* e = ::readdir(d)) {
      // Names beginning with "." are skipped, which also drops "." and "..".
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    ::closedir(d);
    return names;
  }

  testing::TempDir dir_;
  std::string m4a_, wav_, bin_, tmp_;
  std::optional<testing::ScopedEnv> path_, tmpdir_;
};

TEST_F(Converters, NoConverterIsTheSharedUnsupportedFormat) {
  auto tc = resolveTranscoder();
  ASSERT_FALSE(tc.has_value());
  EXPECT_EQ(tc.error().Message(), "unsupported format");
  EXPECT_TRUE(tc.error().Is(ErrUnsupportedFormat));

  auto d = Decode(m4a_);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Message(), "m4a decode: no transcoder (install ffmpeg): unsupported format");
  EXPECT_TRUE(d.error().Is(ErrUnsupportedFormat));
  auto p = ProbeInfo(m4a_);
  ASSERT_FALSE(p.has_value());
  EXPECT_TRUE(p.error().Is(ErrUnsupportedFormat));
  bool began = false;
  // The start callback must not run, because the failure comes before any audio is reported.
  auto st = streamAudio(m4a_, [&](int, int, int, int64_t) { began = true; }, [](float, float, float) {});
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Is(ErrUnsupportedFormat));
  EXPECT_FALSE(began);
  EXPECT_THAT(TempFiles(), ::testing::IsEmpty());
}

TEST_F(Converters, AfconvertIsPreferredAndGetsItsArguments) {
  // "$6" is afconvert's output path. ffmpeg is present but would exit 3, so success shows
  // afconvert was chosen.
  Fake("afconvert", "/bin/cp " + wav_ + " \"$6\"");
  Fake("ffmpeg", "exit 3");
  auto d = Decode(m4a_);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_EQ(d->Format, "m4a");
  EXPECT_EQ(d->BitDepth, 16);
  // The bitrate comes from the original file, not the converted WAV.
  EXPECT_EQ(d->Bitrate, avgBitrate(m4a_, d->TotalDuration));
  auto args = files::ReadFile(dir_.Join("afconvert.args"));
  ASSERT_TRUE(args.has_value());
  EXPECT_THAT(*args, ::testing::MatchesRegex("-f WAVE -d LEI16 " + m4a_ + " " + tmp_ + "/marrowtide-.*\\.wav\n"));
  EXPECT_THAT(TempFiles(), ::testing::IsEmpty());
}

TEST_F(Converters, FfmpegGetsItsArguments) {
  // ffmpeg's output path is the tenth argument.
  Fake("ffmpeg", "/bin/cp " + wav_ + " \"${10}\"");
  auto p = ProbeInfo(m4a_);
  ASSERT_TRUE(p.has_value()) << p.error().Message();
  EXPECT_EQ(p->Format, "m4a");
  EXPECT_NEAR(p->TotalDuration, 1.0, 1e-9);
  auto args = files::ReadFile(dir_.Join("ffmpeg.args"));
  ASSERT_TRUE(args.has_value());
  EXPECT_THAT(*args, ::testing::MatchesRegex("-v error -y -i " + m4a_ + " -acodec pcm_s16le -f wav " + tmp_ +
                                             "/marrowtide-.*\\.wav\n"));
  EXPECT_THAT(TempFiles(), ::testing::IsEmpty());
}

TEST_F(Converters, AFailingConverterLeavesNoFileAndEndsWithItsOutput) {
  // The stderr text is padded on both sides; the error message trims it.
  Fake("ffmpeg", "echo '  Invalid data found  ' >&2; exit 1");
  for (int op = 0; op < 3; ++op) {
    Error err;
    if (op == 0) err = Decode(m4a_).error();
    if (op == 1) err = ProbeInfo(m4a_).error();
    if (op == 2) err = streamAudio(m4a_, [](int, int, int, int64_t) {}, [](float, float, float) {}).error();
    EXPECT_EQ(err.Message(), "m4a decode: ffmpeg: exit status 1: Invalid data found");
    EXPECT_FALSE(err.Is(ErrUnsupportedFormat));
  }
  EXPECT_THAT(TempFiles(), ::testing::IsEmpty());
}

TEST_F(Converters, ConvertedFileThatIsNoWavFailsWithTheWavError) {
  // The converter succeeds but writes text, so the failure comes from the WAV reader.
  Fake("ffmpeg", "echo garbage > \"${10}\"");
  auto d = Decode(m4a_);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Message(), "m4a decode: wav: invalid file");
  EXPECT_THAT(TempFiles(), ::testing::IsEmpty());
}

// File names are outside input: a relative name that looks like an option
// or a protocol reaches the converter as an absolute path.
TEST_F(Converters, RelativeInputsArePassedAbsolute) {
  Fake("ffmpeg", "/bin/cp " + wav_ + " \"${10}\"");
  const std::string work = dir_.MakeDir("work");
  // The name starts with "-" and contains "concat:", which a converter could take as an option or
  // a protocol.
  testfx::Tool({"/bin/cp", m4a_, work + "/-concat:x.m4a"});
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(work.c_str()), 0);
  auto d = Decode("-concat:x.m4a");
  // The directory is restored before any ASSERT could return early from the test.
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  auto args = files::ReadFile(dir_.Join("ffmpeg.args"));
  ASSERT_TRUE(args.has_value());
  // The input arrives as the absolute path of the copy in work.
  EXPECT_THAT(*args, ::testing::HasSubstr("-i " + work + "/-concat:x.m4a -acodec"));
}

// The real converter, with only the temporary folder redirected.
TEST(RealConverter, LeavesNoTemporaryFile) {
  const std::string m4a = testfx::Fixture("stereo.m4a");
  const testing::TempDir tmp;
  testing::ScopedEnv env("TMPDIR", tmp.Path());
  ASSERT_TRUE(Decode(m4a).has_value());
  ASSERT_TRUE(ProbeInfo(m4a).has_value());
  int64_t frames = 0;
  ASSERT_TRUE(streamAudio(m4a, [](int, int, int, int64_t) {}, [&](float, float, float) { ++frames; }).has_value());
  // Counts the frames delivered by streaming the real conversion.
  EXPECT_GT(frames, 40000);
  DIR* d = ::opendir(tmp.Path().c_str());
  int entries = 0;
  while (dirent* e = ::readdir(d)) entries += e->d_name[0] != '.';
  ::closedir(d);
  // Dot-named entries are not counted.
  EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace mt::analysis
