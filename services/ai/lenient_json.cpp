/*
 * Two scanners that cut a JSON candidate out of a model's reply. Both return views into the
 * caller's text, so that text must outlive the result.
 */
#include "services/ai/lenient_json.h"

namespace mt::ai {

std::optional<std::string_view> SliceOuter(std::string_view text, char open, char close) {
  const size_t first = text.find(open);
  const size_t last = text.rfind(close);
  // first >= last also rejects text whose last close comes before its first open: "} x {" gives
  // nullopt.
  if (first == std::string_view::npos || last == std::string_view::npos || first >= last) {
    return std::nullopt;
  }
  return text.substr(first, last - first + 1);
}

std::optional<std::string_view> FirstBalancedObject(std::string_view text) {
  const size_t start = text.find('{');
  if (start == std::string_view::npos) return std::nullopt;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    // Inside a string only the closing quote matters, and a backslash skips the next character. So
    // in {"a":"}\""} neither the inner brace nor the escaped quote ends anything.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // Depth reaches 0 only at the brace that closes the first "{", and the view runs through it.
      if (--depth == 0) return text.substr(start, i - start + 1);
    }
  }
  return std::nullopt;
}

}  // namespace mt::ai
