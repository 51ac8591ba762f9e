/*
 * Table-driven tests that check exact output strings for the Sprintf verbs, Quote escaping,
 * FormatDuration and Errorf wrapping. Each table pairs computed text with the expected text, and
 * one loop checks every row.
 */
#include "base/textfmt.h"

#include <gtest/gtest.h>


namespace mt {
namespace {

using namespace std::chrono_literals;

// All rows are formatted while the array is built. EXPECT_EQ inside the loop reports each failing
// row and keeps going.
TEST(TextfmtTest, VerbsFormatTheirArguments) {
  std::vector<std::string> words = {"a", "b c"};
  std::vector<int64_t> nums = {1, -2};
  Error cause("disk full");
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%s|%d", "x", 42), "x|42"},
      {Sprintf("%v %v", true, false), "true false"},
      {Sprintf("%v", words), "[a b c]"},
      {Sprintf("%q", words), "[\"a\" \"b c\"]"},
      {Sprintf("%v", nums), "[1 -2]"},
      {Sprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
      {Sprintf("%.2f %.0f %f", 3.14159, 2.5, 1.0), "3.14 2 1.000000"},
      {Sprintf("%v %v %v %v", 0.5, 3.0, 1e21, 1e-7), "0.5 3 1e+21 1e-07"},
      {Sprintf("%v %v", 123456.0, 1234567.0), "123456 1.234567e+06"},
      {Sprintf("%v", 0.1f), "0.1"},
      {Sprintf("%x %X %x", 255, 255u, "ab"), "ff FF 6162"},
      {Sprintf("%v", 65s), "1m5s"},
      {Sprintf("%w", cause), "disk full"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("%d", "x"), "%!d(x)"},
      {Sprintf("a", 1), "a%!(EXTRA 1)"},
      {Sprintf("%-4s|", "ab"), "ab  |"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The expected values are C++ literals, so "\\x00" is the four characters \x00. The NUL input uses
// an explicit length of 5, because a plain literal would end at the NUL.
TEST(TextfmtTest, QuoteEscapesLikeTheQVerb) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\n", "\"say \\\"hi\\\"\\n\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", "\"bad\\xff\""},
      {"\xe2\x80\xa8", "\"\\u2028\""},
      {" trailing ", "\" trailing \""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// The rows cover each unit branch: below a microsecond, microseconds, milliseconds and whole
// seconds. The 3h row checks that zero minutes and seconds are still printed once hours appear.
TEST(TextfmtTest, DurationsReadAsHumansWriteThem) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string want;
  } cases[] = {
      {0ns, "0s"},           {65s, "1m5s"},       {1500ms, "1.5s"},   {250ms, "250ms"},
      {1500ns, "1.5µs"},     {999ns, "999ns"},    {3h, "3h0m0s"},     {3723s, "1h2m3s"},
      {-2s, "-2s"},          {10s, "10s"},        {90s, "1m30s"},     {1001ms, "1.001s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

// Is(kUnsupported) holds only when the base error was passed through %w. The test also expects it
// to hold after a further Wrap, while %v gives the same message without the identity.
TEST(TextfmtTest, ErrorfWrapsTheCauseAndKeepsItsIdentity) {
  static constexpr ErrorKind kUnsupported{"unsupported format"};
  Error base(kUnsupported);
  Error wrapped = Errorf("decode %q: %w", "a.xyz", base);
  EXPECT_EQ(wrapped.Message(), "decode \"a.xyz\": unsupported format");
  EXPECT_TRUE(wrapped.Is(kUnsupported));
  Error twice = Wrap("scan", wrapped);
  EXPECT_EQ(twice.Message(), "scan: decode \"a.xyz\": unsupported format");
  EXPECT_TRUE(twice.Is(kUnsupported));
  // %v prints the message but does not wrap.
  EXPECT_FALSE(Errorf("x: %v", base).Is(kUnsupported));
}

}  // namespace
}  // namespace mt
