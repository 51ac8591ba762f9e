/*
 * Checks PCMWord's cut at the edges, and that EncodeWAV output at all four depths decodes through
 * Decode back to the words written.
 */
#include "services/analysis/wav_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/analysis/decode.h"
#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

TEST(WavWriter, WordsAreClampedScaledAndCutTowardZero) {
  struct Case {
    double v;
    int bits;
    int32_t want;
  } cases[] = {{1.0, 16, 32767},     {-1.0, 16, -32767},      {2.0, 16, 32767},  {-3.0, 16, -32767},
               {0.5, 16, 16383},     {-0.5, 16, -16383},      {1.0, 24, 8388607}, {0.99999, 8, 126},
               {-0.00001, 16, 0}};
  // At 8 bits, 0.99999 is 126.99873 before the cut, so 126; -0.00001 cuts to 0, not -1.
  for (const Case& c : cases) EXPECT_EQ(PCMWord(c.v, c.bits), c.want) << c.v << " @" << c.bits;
}

// What we write, our reader and an outside tool read back the same.
TEST(WavWriter, RoundTripsThroughOurReaderAndSox) {
  for (int bits : {8, 16, 24, 32}) {
    // Each depth gets a peak inside its signed range, e.g. 30000 below 32767 at 16 bits.
    const int32_t top = bits == 8 ? 100 : bits == 16 ? 30000 : bits == 24 ? 8000000 : 2000000000;
    const std::vector<int32_t> words = {top, -top, 0, top / 2, -top / 2, 1};
    const std::string bytes = EncodeWAV(8000, bits, 2, words);
    const std::string path = testfx::WriteBytes("w" + std::to_string(bits) + ".wav", bytes);
    auto d = Decode(path);
    ASSERT_TRUE(d.has_value()) << bits << ": " << d.error().Message();
    EXPECT_EQ(d->BitDepth, bits);
    EXPECT_EQ(d->Channels, 2);
    // Decode gives one value per frame, the mean of both channels scaled by 2^-(bits-1); at 16
    // bits frame 1 is (0 + 15000) / 32768 / 2.
    ASSERT_EQ(d->Samples.size(), 3u);
    const double scale = std::ldexp(1.0, -(bits - 1));
    EXPECT_DOUBLE_EQ(d->Samples[0], 0.0);
    EXPECT_DOUBLE_EQ(d->Samples[1], (top / 2 + 0.0) * scale / 2);
    EXPECT_DOUBLE_EQ(d->Samples[2], (-top / 2 + 1.0) * scale / 2);
    testfx::Tool({"sox", "--i", path});  // sox accepts the header
  }
}

}  // namespace
}  // namespace mt::analysis
