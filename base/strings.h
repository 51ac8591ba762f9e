// Small text helpers shared by every package (ASCII rules; see base/utf8.h
// for rune-aware ones).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mt::strings {

// Trims ASCII white space (blank, \t, \n, \v, \f, \r) at both ends.
std::string_view TrimSpace(std::string_view s);
bool HasPrefix(std::string_view s, std::string_view prefix);
bool HasSuffix(std::string_view s, std::string_view suffix);
// Splits at every `sep`; an empty text gives one empty element, as Go does.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
std::string ToLowerASCII(std::string_view s);
std::string ToUpperASCII(std::string_view s);
bool EqualFoldASCII(std::string_view a, std::string_view b);
bool Contains(std::string_view s, std::string_view part);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// The first line of a text, without its line end.
std::string_view FirstLine(std::string_view s);
// Each byte as two lower-case hexadecimal digits.
std::string HexLower(std::string_view bytes);

}  // namespace mt::strings
