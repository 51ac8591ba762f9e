#include "base/utf8.h"
#include "services/analysis/nameparse/internal.h"

namespace mt::analysis::nameparse {

std::string_view ValidText(std::string_view s, std::string& buf) {
  if (utf8::Valid(s)) return s;
  buf = utf8::Sanitize(s);
  return buf;
}

namespace {

// Every separator is ASCII, and an ASCII byte is never part of a multibyte
// character, so splitting byte by byte keeps characters whole.
bool IsTokenSeparator(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\f':
    case '_': case '.': case '-': case '(': case ')':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::string_view> tokenize(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsTokenSeparator(text[i])) {
      ++i;
      continue;
    }
    tokens.push_back(text.substr(start, i - start));
    while (i < text.size() && IsTokenSeparator(text[i])) ++i;
    start = i;
  }
  tokens.push_back(text.substr(start));
  return tokens;
}

}  // namespace mt::analysis::nameparse
