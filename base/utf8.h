// UTF-8 helpers for every text of the program. They follow Go's unicode/utf8
// rules: a byte sequence is a rune only when it is the shortest encoding of a
// code point up to U+10FFFF that is not a surrogate; every other byte is one
// invalid byte on its own (so "\xE2\x82" is two invalid bytes, not one).
// Nothing here throws or depends on the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mt::utf8 {

// U+FFFD, what an invalid byte decodes as and is replaced by.
inline constexpr char32_t kReplacementChar = 0xFFFD;
// The largest code point.
inline constexpr char32_t kMaxRune = 0x10FFFF;
// The longest encoding of a rune, in bytes.
inline constexpr size_t kMaxBytes = 4;

// One decoded rune and the number of bytes it took.
struct DecodedRune {
  char32_t rune = kReplacementChar;
  size_t size = 0;

  // True for an invalid byte (U+FFFD with size 1), false for a real rune,
  // including an encoded U+FFFD (size 3), and for the end of the text.
  bool invalid() const { return rune == kReplacementChar && size == 1; }
  friend bool operator==(const DecodedRune&, const DecodedRune&) = default;
};

// The rune that starts at byte i of s. An invalid byte gives {U+FFFD, 1}; at
// or past the end of s it gives {U+FFFD, 0}, as Go's DecodeRuneInString does
// for an empty text.
DecodedRune DecodeRune(std::string_view s, size_t i);

// True when the whole of s is valid UTF-8 (the empty text is).
bool Valid(std::string_view s);

// s with each invalid byte replaced by the three bytes of U+FFFD; valid runes,
// an encoded U+FFFD among them, are kept as they are.
std::string Sanitize(std::string_view s);

// Appends the UTF-8 encoding of r; a surrogate or a value past U+10FFFF is
// appended as U+FFFD.
void AppendRune(std::string& out, char32_t r);

// The number of bytes AppendRune writes for r (3 for the values it replaces).
size_t RuneLen(char32_t r);

// The number of runes of s, each invalid byte counting as one.
size_t RuneCount(std::string_view s);

// The longest prefix of s of at most max_bytes bytes that ends on a rune
// boundary: a rune is kept whole or dropped whole, never cut. Invalid bytes
// count as one-byte runes. Returns s itself when it is short enough.
std::string_view TruncateBytes(std::string_view s, size_t max_bytes);

// Simple (one rune to one rune) case mapping of a rune, from the Unicode
// Character Database 14.0 (UnicodeData.txt fields 12 and 13), covering every
// cased script, as Go's unicode.ToLower / unicode.ToUpper do. Runes without a
// mapping come back unchanged; no mapping depends on a language ("I" lowers
// to "i" everywhere) and none changes the length in runes ("ß" stays "ß"
// in ToUpper).
char32_t ToLowerRune(char32_t r);
char32_t ToUpperRune(char32_t r);

// s with every rune mapped by ToLowerRune / ToUpperRune, as Go's
// strings.ToLower / strings.ToUpper. Like Go, each invalid byte comes out as
// U+FFFD (an ASCII-only s has none, and only its letters change).
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Unicode white space as Go's unicode.IsSpace: '\t', '\n', '\v', '\f', '\r',
// ' ', U+0085 (NEL), U+00A0 (NBSP) and the White_Space runes above Latin-1
// (U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsSpaceRune(char32_t r);

// s without the leading and trailing runes for which IsSpaceRune holds, as
// Go's strings.TrimSpace. An invalid byte is never trimmed.
std::string_view TrimSpace(std::string_view s);

// s without the leading and trailing runes that occur in cutset, as Go's
// strings.Trim: each rune is matched whole, so a multibyte rune of the
// cutset ("–", "｜") never cuts a different rune that shares its bytes. An
// invalid byte is never trimmed.
std::string_view Trim(std::string_view s, std::string_view cutset);

}  // namespace mt::utf8
