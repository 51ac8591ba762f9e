/*
 * Table-driven GoogleTest checks of the UTF-8 helpers declared in base/utf8.h, each case named
 * through SCOPED_TRACE so a failure shows which entry broke. Decoding, validity, sanitizing and
 * rune counting are checked against fixed byte strings, including overlong forms, surrogates, cut
 * sequences and values past U+10FFFF. Encoding is checked both by a table and by a round trip
 * through DecodeRune over every non-surrogate code point. Truncation, case mapping, white space
 * and trimming follow, each with edge cases where one rune's bytes could be mistaken for
 * another's.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mt::utf8 {
namespace {

using namespace std::string_view_literals;

// One decoding expectation: the rune and byte size DecodeRune must return for the text read at
// byte offset at.
struct DecodeCase {
  std::string_view name;
  std::string_view text;
  size_t at;
  char32_t rune;
  size_t size;
};

TEST(Utf8Test, DecodeRuneFollowsGoRules) {
  const DecodeCase cases[] = {
      {"ascii", "a", 0, 'a', 1},
      {"nul", "\0"sv, 0, 0, 1},
      {"two bytes", "é", 0, 0xE9, 2},
      {"three bytes", "€", 0, 0x20AC, 3},
      {"four bytes", "𝄞", 0, 0x1D11E, 4},
      {"encoded U+FFFD is a rune", "\xEF\xBF\xBD", 0, 0xFFFD, 3},
      {"max rune", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
      {"in the middle", "a€b", 1, 0x20AC, 3},
      {"lone continuation", "\x80", 0, 0xFFFD, 1},
      {"overlong C0", "\xC0\xAF", 0, 0xFFFD, 1},
      {"overlong C1", "\xC1\xBF", 0, 0xFFFD, 1},
      {"overlong E0", "\xE0\x80\xAF", 0, 0xFFFD, 1},
      {"overlong F0", "\xF0\x80\x80\xAF", 0, 0xFFFD, 1},
      {"surrogate", "\xED\xA0\x80", 0, 0xFFFD, 1},
      {"last before surrogates", "\xED\x9F\xBF", 0, 0xD7FF, 3},
      {"past max rune", "\xF4\x90\x80\x80", 0, 0xFFFD, 1},
      {"F5 lead", "\xF5\x80\x80\x80", 0, 0xFFFD, 1},
      {"FF", "\xFF", 0, 0xFFFD, 1},
      {"truncated three", "\xE2\x82", 0, 0xFFFD, 1},
      {"truncated four", "\xF0\x9D\x84", 0, 0xFFFD, 1},
      {"bad second byte", "\xE2\x28\xA1", 0, 0xFFFD, 1},
      {"end of text", "ab", 2, 0xFFFD, 0},
      {"empty", "", 0, 0xFFFD, 0},
  };
  // Each case is checked in isolation; the same table also fixes when invalid() holds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedRune d = DecodeRune(c.text, c.at);
    EXPECT_EQ(d.rune, c.rune);
    EXPECT_EQ(d.size, c.size);
    // invalid() is expected only for U+FFFD of size 1, so an encoded U+FFFD (size 3) and the end
    // of the text (size 0) must both report false.
    EXPECT_EQ(d.invalid(), c.rune == 0xFFFD && c.size == 1);
  }
}

// One text checked against Valid, Sanitize and RuneCount at once, so the three functions cannot
// drift apart on how many invalid bytes a sequence holds.
struct TextCase {
  std::string_view name;
  std::string_view text;
  bool valid;
  std::string_view sanitized;
  size_t runes;
};

TEST(Utf8Test, ValidSanitizeAndRuneCountAgree) {
  const TextCase cases[] = {
      {"empty", "", true, "", 0},
      {"ascii", "hello", true, "hello", 5},
      {"mixed", "añ€𝄞", true, "añ€𝄞", 4},
      {"encoded U+FFFD kept", "a\xEF\xBF\xBD", true, "a\xEF\xBF\xBD", 2},
      {"one invalid byte", "a\xFFz", false, "a\xEF\xBF\xBDz", 3},
      {"each invalid byte replaced", "\xE2\x82", false, "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"cut rune at the end", "ok\xF0\x9F\x98", false, "ok\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 5},
      {"surrogate is three bytes", "\xED\xA0\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"latin-1 text", "caf\xE9", false, "caf\xEF\xBF\xBD", 4},
      {"nul is valid", "a\0b"sv, true, "a\0b"sv, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Valid(c.text), c.valid);
    EXPECT_EQ(Sanitize(c.text), c.sanitized);
    // Whatever the input, the sanitized text must itself be valid UTF-8.
    EXPECT_TRUE(Valid(Sanitize(c.text)));
    // Each invalid byte counts as one rune: "ok\xF0\x9F\x98" is 2 letters plus 3 lone bytes, so 5.
    EXPECT_EQ(RuneCount(c.text), c.runes);
  }
}

TEST(Utf8Test, AppendRuneEncodesAndReplacesNonRunes) {
  const struct {
    char32_t rune;
    std::string_view bytes;
  } cases[] = {
      {0, "\0"sv},
      {'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // The rune is traced as a number, so a failure names the code point.
    SCOPED_TRACE(uint32_t(c.rune));
    // A non-empty start string checks that AppendRune appends after existing bytes instead of
    // overwriting them.
    std::string out = "x";
    AppendRune(out, c.rune);
    EXPECT_EQ(out, "x" + std::string(c.bytes));
    // RuneLen must agree with the bytes actually written, including 3 for every value replaced by
    // U+FFFD.
    EXPECT_EQ(RuneLen(c.rune), c.bytes.size());
  }
}

TEST(Utf8Test, AppendRuneRoundTripsThroughDecodeRune) {
  // Walks every code point up to kMaxRune; ASSERT rather than EXPECT stops at the first mismatch
  // instead of reporting thousands.
  for (char32_t r = 0; r <= kMaxRune; ++r) {
    // Surrogates are skipped because AppendRune writes them as U+FFFD, which decodes to 0xFFFD and
    // not back to r.
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    std::string s;
    AppendRune(s, r);
    DecodedRune d = DecodeRune(s, 0);
    ASSERT_EQ(d.rune, r);
    ASSERT_EQ(d.size, s.size());
  }
}

TEST(Utf8Test, TruncateBytesNeverCutsARune) {
  const struct {
    std::string_view name;
    std::string_view text;
    size_t max;
    std::string_view want;
  } cases[] = {
      {"short enough", "abc", 5, "abc"},
      {"exact", "abc", 3, "abc"},
      {"ascii cut", "abcdef", 4, "abcd"},
      {"zero", "abc", 0, ""},
      {"before a two-byte rune", "aé", 2, "a"},
      {"after a two-byte rune", "aéb", 3, "aé"},
      {"inside a three-byte rune, 1", "a€", 2, "a"},
      {"inside a three-byte rune, 2", "a€", 3, "a"},
      {"whole three-byte rune", "a€b", 4, "a€"},
      {"inside a four-byte rune", "𝄞𝄞", 7, "𝄞"},
      {"four-byte rune at the start", "𝄞", 3, ""},
      {"invalid bytes count as one", "a\xFF\xFFz", 2, "a\xFF"},
      {"lone continuations are bytes", "\x80\x80\x80\x80\x80", 3, "\x80\x80\x80"},
      {"cut sequence is bytes", "ab\xE2\x82\xE2\x82", 3, "ab\xE2"},
      {"cut sequence, two", "ab\xE2\x82x", 4, "ab\xE2\x82"},
      {"valid rune after invalid lead", "\xFF€", 2, "\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view got = TruncateBytes(c.text, c.max);
    EXPECT_EQ(got, c.want);
    // The result must point at the input's own bytes: a prefix view, not a copy.
    EXPECT_EQ(got.data(), c.text.data());
  }
}

TEST(Utf8Test, TruncateBytesKeepsValidTextValid) {
  const std::string text = "a€𝄞é漢字z";
  // The text is 17 bytes (1+3+4+2+3+3+1); max runs to 18 so both the exact fit and a limit past
  // the end are covered.
  for (size_t max = 0; max <= text.size() + 1; ++max) {
    SCOPED_TRACE(max);
    std::string_view got = TruncateBytes(text, max);
    EXPECT_LE(got.size(), max);
    EXPECT_TRUE(Valid(got));
    // The longest such prefix: the next rune would not fit.
    if (got.size() < text.size()) {
      // For max 5 the result is "a€" (4 bytes); the next rune 𝄞 needs 4 more, and 8 > 5 shows no
      // longer prefix fits.
      EXPECT_GT(got.size() + DecodeRune(text, got.size()).size, max);
    }
  }
}

// Whole-text mapping: ASCII bytes other than letters pass through unchanged, and multibyte runes
// of several scripts map rune by rune.
TEST(Utf8Test, CaseMappingOfTexts) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::string_view lower;
    std::string_view upper;
  } cases[] = {
      {"empty", "", "", ""},
      {"ascii", "Hello, World 123!", "hello, world 123!", "HELLO, WORLD 123!"},
      {"ascii keeps other bytes", "a\0B\x7F"sv, "a\0b\x7F"sv, "A\0B\x7F"sv},
      {"latin-1", "ÀÉÎõüÿ", "àéîõüÿ", "ÀÉÎÕÜŸ"},
      {"sharp s has no simple upper", "straße", "straße", "STRAßE"},
      {"dotted capital I", "İ", "i", "İ"},
      {"dotless small i", "ı", "ı", "I"},
      {"latin extended-A", "ŁÓDŹ ąę", "łódź ąę", "ŁÓDŹ ĄĘ"},
      {"greek", "Ωμέγα ς", "ωμέγα ς", "ΩΜΈΓΑ Σ"},
      {"cyrillic", "Привет", "привет", "ПРИВЕТ"},
      {"armenian", "Բարեւ", "բարեւ", "ԲԱՐԵՒ"},
      {"title-case digraph", "ǅ", "ǆ", "Ǆ"},
      {"kelvin sign lowers to k", "K", "k", "K"},
      {"fullwidth", "Ａｂ", "ａｂ", "ＡＢ"},
      {"deseret (four bytes)", "𐐀𐐨", "𐐨𐐨", "𐐀𐐀"},
      {"uncased kept", "漢字 ♯♭ 🎵", "漢字 ♯♭ 🎵", "漢字 ♯♭ 🎵"},
      {"invalid bytes become U+FFFD in non-ASCII text", "É\xFF", "é\xEF\xBF\xBD", "É\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToLower(c.text), c.lower);
    EXPECT_EQ(ToUpper(c.text), c.upper);
  }
}

// Per-rune expectations, including runes whose lower and upper forms do not round-trip, such as
// U+0130 and U+2126.
TEST(Utf8Test, CaseMappingOfRunes) {
  const struct {
    char32_t rune, lower, upper;
  } cases[] = {
      {'A', 'a', 'A'},       {'z', 'z', 'Z'},           {'@', '@', '@'},
      {0xB5, 0xB5, 0x39C},   // micro sign uppers to capital mu
      {0xFF, 0xFF, 0x178},   {0x178, 0xFF, 0x178},      {0x100, 0x101, 0x100},
      {0x12F, 0x12F, 0x12E}, {0x130, 'i', 0x130},       {0x131, 0x131, 'I'},
      {0x1C5, 0x1C6, 0x1C4}, {0x3C2, 0x3C2, 0x3A3},     {0x1E9E, 0xDF, 0x1E9E},
      {0x2126, 0x3C9, 0x2126}, {0x10400, 0x10428, 0x10400}, {0x1E921, 0x1E943, 0x1E921},
      {0xFFFD, 0xFFFD, 0xFFFD}, {0x10FFFF, 0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(uint32_t(c.rune));
    EXPECT_EQ(ToLowerRune(c.rune), c.lower);
    EXPECT_EQ(ToUpperRune(c.rune), c.upper);
  }
}

TEST(Utf8Test, IsSpaceRuneMatchesGoUnicodeIsSpace) {
  const char32_t spaces[] = {'\t', '\n', '\v', '\f', '\r', ' ', 0x85, 0xA0, 0x1680, 0x2000,
                             0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Streaming the value as uint32_t makes a failure print the code point number.
  for (char32_t r : spaces) EXPECT_TRUE(IsSpaceRune(r)) << uint32_t(r);
  // Near misses such as U+0085's neighbours, U+180E, U+200B and U+FEFF must not count as white
  // space.
  const char32_t others[] = {0, 'a', 0x08, 0x1C, 0x1F, 0x7F, 0x84, 0x86, 0x180E, 0x200B,
                             0x200C, 0x2060, 0xFEFF, 0xFFFD, 0x10FFFF};
  for (char32_t r : others) EXPECT_FALSE(IsSpaceRune(r)) << uint32_t(r);
}

TEST(Utf8Test, TrimTakesWholeRunesFromBothEnds) {
  struct Case {
    std::string_view in, cutset, want;
  };
  // Cases pair a text with a cutset containing multibyte runes, so a trim that matched single
  // bytes would cut into neighbouring runes.
  for (const Case& c : std::vector<Case>{
           {" -–a-b–- ", " -–", "a-b"},
           {"——", " -—", ""},
           {"", " ", ""},
           // "ē" (C4 93) and "ķ" (C4 B7) share a last byte with "–" and "·".
           {"–kafē–", "–·", "kafē"},
           {"·ķ·", "–·", "ķ"},
           {"\xff-x-\xff", "-", "\xff-x-\xff"},  // invalid bytes stay
           {"-\xff-", "-\xef\xbf\xbd", "\xff"},  // even when U+FFFD is in the cutset
           {"abc", "", "abc"},
       }) {
    // The input is streamed on failure to show which case broke.
    EXPECT_EQ(Trim(c.in, c.cutset), c.want) << c.in;
  }
}

TEST(Utf8Test, TrimSpaceTakesUnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace("\u00a0\u3000 a b\t\u2029"), "a b");
  EXPECT_EQ(TrimSpace(" \n "), "");
  // Only the trailing space goes; the invalid byte ends the trim from the left.
  EXPECT_EQ(TrimSpace("\xff "), "\xff");
  EXPECT_EQ(TrimSpace("\u200b x"), "\u200b x");  // zero width space is no white space
}

}  // namespace
}  // namespace mt::utf8
