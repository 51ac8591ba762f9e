#include "services/claude/glob.h"

#include <glob.h>

#include <algorithm>
#include <optional>

namespace mt::claude {
namespace {

// One character of a class, after an optional "\"; nullopt when missing or
// when an unescaped "-" or "]" stands where a character must be.
std::optional<size_t> ClassChar(std::string_view p, size_t i) {
  if (i >= p.size()) return std::nullopt;
  if (p[i] == '\\') return i + 1 < p.size() ? std::optional<size_t>(i + 2) : std::nullopt;
  if (p[i] == '-' || p[i] == ']') return std::nullopt;
  return i + 1;
}

bool WellFormed(std::string_view p) {
  for (size_t i = 0; i < p.size();) {
    if (p[i] == '\\') {
      if (i + 1 >= p.size()) return false;
      i += 2;
    } else if (p[i] == '[') {
      ++i;
      if (i < p.size() && (p[i] == '^' || p[i] == '!')) ++i;
      bool any = false;
      for (;;) {
        if (i >= p.size()) return false;
        if (p[i] == ']' && any) {
          ++i;
          break;
        }
        auto lo = ClassChar(p, i);
        if (!lo) return false;
        i = *lo;
        if (i < p.size() && p[i] == '-') {
          auto hi = ClassChar(p, i + 1);
          if (!hi) return false;
          i = *hi;
        }
        any = true;
      }
    } else {
      ++i;
    }
  }
  return true;
}

}  // namespace

bool HasPattern(std::string_view path) { return path.find_first_of("*?[") != std::string_view::npos; }

Result<std::vector<std::string>> Glob(const std::string& pattern) {
  if (!WellFormed(pattern)) return Fail("syntax error in pattern");
  glob_t g{};
  // GLOB_PERIOD: wildcards match names that begin with a dot, too.
  int rc = ::glob(pattern.c_str(), GLOB_PERIOD | GLOB_NOSORT, nullptr, &g);
  std::vector<std::string> matches;
  if (rc == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) matches.emplace_back(g.gl_pathv[i]);
  }
  ::globfree(&g);
  // Byte order, whatever the locale says.
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace mt::claude
