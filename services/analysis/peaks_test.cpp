/*
 * Tests StreamPeaks and StreamPeaksStereo on fixture files and on small 16-bit WAVs that Words
 * builds byte by byte. The tests check bucket counts, each bucket's minimum and maximum, the
 * optional stereo lists, what happens when the header's length disagrees with the data, and errors
 * passed through from the decoder. Json renders a Waveform through json::Writer so the exact JSON
 * text can be compared.
 */
#include "services/analysis/peaks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// A 16-bit WAV of the given words whose data chunk declares `declared`
// bytes (the real data size when 0).
std::string Words(const std::string& name, int channels, const std::vector<int16_t>& words, uint32_t declared = 0) {
  // Each word is stored as two little-endian bytes, so one mono frame takes 2 bytes and one stereo
  // frame takes 4.
  std::string data;
  for (int16_t w : words) testfx::PutLE(data, uint16_t(w), 2);
  std::string chunk = "data";
  // A nonzero `declared` replaces the real size. For example, 16 declared over 4 real bytes claims
  // 8 mono frames while only 2 follow.
  testfx::PutLE(chunk, declared ? declared : data.size(), 4);
  // The format is always 8,000 Hz and 16 bits, so each word divided by 32,768 gives the value the
  // peaks should report.
  return testfx::WriteBytes(name, testfx::RiffWave(testfx::WavFmt(channels, 8000, 16) + chunk + data));
}

std::string Json(const Waveform& wf) {
  json::Writer w;
  w.Value(wf);
  return w.Take();
}

// The fixture holds 44,100 frames, which is one second. Both 0 and -5 must select the same
// 1,200-bucket default.
TEST(Peaks, BucketsOfZeroOrLessMeanTwelveHundred) {
  const std::string path = testfx::Fixture("s16_stereo.wav");
  for (int n : {0, -5}) {
    auto wf = StreamPeaks(path, n);
    ASSERT_TRUE(wf.has_value());
    EXPECT_EQ(wf->Buckets, 1200);
    EXPECT_EQ(wf->Min.size(), 1200u);
    EXPECT_EQ(wf->Max.size(), 1200u);
    EXPECT_EQ(wf->Frames, 44100);
    EXPECT_DOUBLE_EQ(wf->Duration, 1.0);
  }
}

// 16384, -8192, 8192 and 24576 over 32,768 give 0.5, -0.25, 0.25 and 0.75. Frames 0–1 go to bucket
// 0 and frames 2–3 to bucket 1. The duration is 4 / 8,000 = 0.0005.
TEST(Peaks, EachBucketHoldsItsLowestAndHighestValue) {
  // Four frames into two buckets: (0.5, -0.25) and (0.25, 0.75).
  const std::string path = Words("four.wav", 1, {16384, -8192, 8192, 24576});
  auto wf = StreamPeaks(path, 2);
  ASSERT_TRUE(wf.has_value());
  EXPECT_THAT(wf->Min, ElementsAre(-0.25f, 0.25f));
  EXPECT_THAT(wf->Max, ElementsAre(0.5f, 0.75f));
  EXPECT_EQ(Json(*wf),
            R"({"sampleRate":8000,"frames":4,"duration":0.0005,"buckets":2,"channels":1,"min":[-0.25,0.25],"max":[0.5,0.75]})");
}

TEST(Peaks, StereoPeaksOfAStereoSourceCarryBothChannels) {
  // The words interleave as left, right: frame 0 is (0.5, -0.5) and frame 1 is (0.25, 0). With one
  // bucket, left spans 0.25..0.5 and right spans -0.5..0.
  const std::string path = Words("lr.wav", 2, {16384, -16384, 8192, 0});
  auto wf = StreamPeaksStereo(path, 1);
  ASSERT_TRUE(wf.has_value());
  ASSERT_TRUE(wf->MinL.has_value());
  EXPECT_THAT(*wf->MinL, ElementsAre(0.25f));
  EXPECT_THAT(*wf->MaxL, ElementsAre(0.5f));
  EXPECT_THAT(*wf->MinR, ElementsAre(-0.5f));
  EXPECT_THAT(*wf->MaxR, ElementsAre(0.0f));
  EXPECT_THAT(Json(*wf), ::testing::HasSubstr(R"("minL":[0.25],"maxL":[0.5],"minR":[-0.5],"maxR":[0])"));
}

TEST(Peaks, MonoSourceAskedForStereoGivesOnlyMonoLists) {
  // A one-channel source leaves all four optional lists unset even though stereo was asked for, so
  // the JSON must not carry their keys.
  auto wf = StreamPeaksStereo(Words("m.wav", 1, {100, 200}), 4);
  ASSERT_TRUE(wf.has_value());
  EXPECT_FALSE(wf->MinL.has_value());
  const std::string js = Json(*wf);
  for (const char* key : {"minL", "maxL", "minR", "maxR"}) EXPECT_THAT(js, ::testing::Not(::testing::HasSubstr(key)));
}

TEST(Peaks, ShortFilesAndOverstatedHeadersLeaveEmptyBucketsAtZero) {
  // Two frames, four buckets, header honest: buckets 0 and 2 hold values.
  auto few = StreamPeaks(Words("two.wav", 1, {16384, 16384}), 4);
  ASSERT_TRUE(few.has_value());
  EXPECT_THAT(few->Max, ElementsAre(0.5f, 0.0f, 0.5f, 0.0f));
  // Header says eight frames, two arrive: the trailing buckets stay 0.
  auto over = StreamPeaks(Words("over.wav", 1, {16384, 16384}, 16), 4);
  ASSERT_TRUE(over.has_value());
  EXPECT_THAT(over->Max, ElementsAre(0.5f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(over->Frames, 2);
}

TEST(Peaks, UnderstatedHeadersPileTheRestIntoTheLastBucket) {
  // A probe length of 2 frames (avg bytes per second says so) with 6 frames.
  std::string fmt;
  testfx::PutLE(fmt, 1, 2);
  testfx::PutLE(fmt, 1, 2);
  testfx::PutLE(fmt, 8000, 4);
  testfx::PutLE(fmt, 48000, 4);  // three times the real byte rate
  testfx::PutLE(fmt, 2, 2);
  testfx::PutLE(fmt, 16, 2);
  std::string data;
  for (int16_t w : {1000, 2000, 3000, 4000, 5000, 6000}) testfx::PutLE(data, uint16_t(w), 2);
  // With 2 buckets sized for 2 frames, frame 0 fills bucket 0 and frames 1–5 all fall into bucket
  // 1, which therefore spans 2000..6000.
  auto wf = StreamPeaks(testfx::WriteBytes("under.wav", testfx::RiffWave(testfx::RiffChunk("fmt ", fmt) + testfx::RiffChunk("data", data))), 2);
  ASSERT_TRUE(wf.has_value());
  EXPECT_EQ(wf->Frames, 6);
  EXPECT_FLOAT_EQ(wf->Max[0], 1000.0f / 32768);
  EXPECT_FLOAT_EQ(wf->Min[1], 2000.0f / 32768);
  EXPECT_FLOAT_EQ(wf->Max[1], 6000.0f / 32768);
}

TEST(Peaks, SilenceGivesZerosWithTheRealLength) {
  // The expected 88,200 frames at 44,100 Hz give 2.0 s. Silence must still report the true length,
  // not zero.
  auto wf = StreamPeaks(testfx::SilentWav("silent.wav", 2, 44100, 2), 100);
  ASSERT_TRUE(wf.has_value());
  EXPECT_THAT(wf->Min, Each(0.0f));
  EXPECT_THAT(wf->Max, Each(0.0f));
  EXPECT_EQ(wf->Frames, 88200);
  EXPECT_DOUBLE_EQ(wf->Duration, 2.0);
}

TEST(Peaks, StreamFailuresPassThrough) {
  // A missing .flac reaches the FLAC reader, whose open error keeps its "flac open: " prefix.
  auto missing = StreamPeaks(testfx::FixtureDir().Join("none.flac"), 10);
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().Message(), ::testing::StartsWith("flac open: "));
  // A .doc path is refused by its extension before any file is opened.
  auto ext = StreamPeaks(testfx::FixtureDir().Join("x.doc"), 10);
  ASSERT_FALSE(ext.has_value());
  EXPECT_EQ(ext.error().Message(), "unsupported format: .doc");
}

}  // namespace
}  // namespace mt::analysis
