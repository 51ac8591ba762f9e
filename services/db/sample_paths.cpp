/*
 * Path helpers of the sample store: the set of accepted audio extensions, a file's relative folder
 * split into single names, and a file's folder relative to its library folder.
 */
#include <filesystem>

#include "base/paths.h"
#include "base/strings.h"
#include "services/db/samples.h"

namespace mt::db {

const std::set<std::string, std::less<>>& AudioExtensions() {
  static const std::set<std::string, std::less<>> kSet = {".wav", ".aif", ".aiff", ".flac", ".ogg",
                                                          ".mp3", ".m4a", ".m4b",  ".aac",  ".mp4"};
  return kSet;
}

// Backslashes become slashes, outer slashes are trimmed, and empty or "." parts are dropped, so
// "\\Packs\\Drums/./Kicks/" gives Packs, Drums, Kicks.
std::vector<std::string> SplitRelPath(std::string_view rel_path) {
  std::string p = strings::ReplaceAll(rel_path, "\\", "/");
  size_t b = p.find_first_not_of('/');
  if (b == std::string::npos) return {};
  size_t e = p.find_last_not_of('/');
  std::string_view t(p.data() + b, e - b + 1);
  if (t == ".") return {};
  std::vector<std::string> out;
  for (auto& part : strings::Split(t, "/")) {
    if (part.empty() || part == ".") continue;
    out.push_back(std::move(part));
  }
  return out;
}

// Returns an empty text when the folder is empty, when the file sits directly in the folder
// (relative path "."), or when the file lies outside it ("..", or a path starting with "../").
std::string relDirFromPaths(std::string_view folder, std::string_view file) {
  if (folder.empty()) return {};
  std::string dir = paths::Dir(file);
  auto rel = std::filesystem::path(dir).lexically_relative(std::filesystem::path(paths::Clean(folder)));
  if (rel.empty()) return {};
  std::string r = rel.generic_string();
  if (r == "." || r == ".." || strings::HasPrefix(r, "../")) return {};
  return r;
}

}  // namespace mt::db
