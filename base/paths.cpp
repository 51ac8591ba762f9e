/*
 * Lexical helpers for slash-separated paths, plus lookups of the home, config, temp and user
 * folders from the environment and user-dirs.dirs. Most helpers finish with Clean, so their
 * results have no doubled slashes, no "." parts and no ".." that could be resolved. Only Abs,
 * which asks for the working folder, and UserDir, which reads one config file, go beyond text and
 * environment variables.
 */
#include "base/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/strings.h"

namespace mt::paths {

// Splits on '/' and keeps a stack of parts. Empty and "." parts vanish; ".." pops the last real
// part, is kept when a relative path has nothing to pop, and is dropped at the root. So
// "a/../../b" gives "../b" and "/../x" gives "/x", and an empty result becomes ".".
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view el = path.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

// Empty parts are skipped, so Join({"", "a"}) gives "a" rather than "/a". All-empty input gives ""
// rather than ".".
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (auto p : parts) {
    if (p.empty()) continue;
    if (any) joined += '/';
    joined += p;
    any = true;
  }
  if (!any) return "";
  return Clean(joined);
}

// Keeps everything up to and including the last slash, then cleans it: "a/b/" gives "a/b", "/x"
// gives "/", and a name with no slash gives ".".
std::string Dir(std::string_view path) {
  size_t at = path.rfind('/');
  if (at == std::string_view::npos) return ".";
  return Clean(path.substr(0, at + 1));
}

// Trailing slashes are stripped first, so "a/b/" gives "b", and a path made only of slashes
// reduces to "/".
std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t at = path.rfind('/');
  if (at != std::string_view::npos) path = path.substr(at + 1);
  return std::string(path);
}

// Scans back from the end and stops at a slash, so a dot in a folder name never counts: "a.d/f"
// gives "" and "x.tar.gz" gives ".gz".
std::string Ext(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

std::string LowerExt(std::string_view path) { return strings::ToLowerASCII(Ext(path)); }

bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

// getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096 until
// the path fits; any other error is returned as a failure.
Result<std::string> Abs(std::string_view path) {
  if (IsAbs(path)) return Clean(path);
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return Fail(SysError("getwd", errno));
    buf.resize(buf.size() * 2);
  }
  return Join(std::string_view(buf.data()), path);
}

// Compares cleaned paths and requires a slash right after the root prefix, so "/a/bc" is not
// within "/a/b". A root of "/" holds every absolute path.
bool IsWithin(std::string_view root, std::string_view path) {
  std::string r = Clean(root);
  std::string p = Clean(path);
  if (p == r) return true;
  if (r == "/") return IsAbs(p);
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

// Only a lone "~" or a leading "~/" is expanded. "~user", or a missing or empty $HOME, leaves the
// text as it was.
std::string ExpandHome(std::string_view path) {
  if (path != "~" && !path.starts_with("~/")) return std::string(path);
  auto home = HomeDir();
  if (!home) return std::string(path);
  if (path == "~") return *home;
  return Join(*home, path.substr(2));
}

std::string CleanUserPath(std::string_view typed) {
  std::string_view t = strings::TrimSpace(typed);
  if (t.empty()) return "";
  return Clean(ExpandHome(t));
}

Result<std::string> HomeDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("$HOME is not defined");
  return std::string(home);
}

Result<std::string> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    if (!IsAbs(xdg)) return Fail("path in $XDG_CONFIG_HOME is relative");
    return std::string(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return std::string(home) + "/.config";
}

std::string TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

// Uses the first non-comment line whose key matches, with one pair of surrounding quotes removed
// and a leading $HOME replaced by home: "$HOME/Music" with home "/h" gives "/h/Music". If that
// line's value is still relative, the result is "" at once and later lines are not tried.
std::string ParseUserDirs(std::string_view text, std::string_view key, std::string_view home) {
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = strings::TrimSpace(line);
    if (l.empty() || l[0] == '#') continue;
    size_t eq = l.find('=');
    if (eq == std::string_view::npos || strings::TrimSpace(l.substr(0, eq)) != key) continue;
    std::string_view value = strings::TrimSpace(l.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string out;
    if (value.starts_with("$HOME")) {
      out = std::string(home) + std::string(value.substr(5));
    } else {
      out = std::string(value);
    }
    if (!IsAbs(out)) return "";
    return Clean(out);
  }
  return "";
}

namespace {
// Returns "" without $HOME. Otherwise it falls back to home/fallback when there is no config
// folder, no readable user-dirs.dirs, no usable entry, or an entry that is the home folder itself.
std::string UserDir(std::string_view key, std::string_view fallback) {
  auto home = HomeDir();
  if (!home) return "";
  auto config = UserConfigDir();
  if (config) {
    std::ifstream in(Join(*config, "user-dirs.dirs"));
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      std::string dir = ParseUserDirs(text.str(), key, *home);
      // A folder set to the home folder itself means "not configured".
      if (!dir.empty() && dir != Clean(*home)) return dir;
    }
  }
  return Join(*home, fallback);
}
}  // namespace

std::string MusicDir() { return UserDir("XDG_MUSIC_DIR", "Music"); }
std::string DesktopDir() { return UserDir("XDG_DESKTOP_DIR", "Desktop"); }

}  // namespace mt::paths
