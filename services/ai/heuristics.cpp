/*
 * Builds keyword tags for a sample and trims folder paths to the part worth matching.
 * heuristicTags joins name and folder, lowers the text and collects the taxonomy terms and the
 * measure-based terms in a set. The set drops repeats and fixes the order of the list.
 * folderForMatching cleans the path and, through Below, cuts it relative to the library root's
 * parent or to the home folder.
 */
#include "services/ai/heuristics.h"

#include <set>

#include "base/paths.h"
#include "base/utf8.h"
#include "services/ai/taxonomy.h"

namespace mt::ai {
namespace {

// `path` below `root`, without the separator; both are cleaned.
std::string Below(const std::string& root, const std::string& path) {
  // Precondition: path lies within root. E.g. root "/home" and path "/home/tom/x" give "tom/x";
  // path equal to root gives "".
  if (path == root) return "";
  // Root "/" already ends in the separator, so only one character is dropped.
  if (root == "/") return path.substr(1);
  return path.substr(root.size() + 1);
}

}  // namespace

std::vector<std::string> heuristicTags(std::string_view name, std::string_view folder,
                                       double /*duration*/, std::string_view key,
                                       std::string_view /*scale*/, double /*bpm*/,
                                       double brightness, double attack, double rms,
                                       double /*zcr*/, bool is_loop) {
  std::string text(name);
  // The space keeps the name's last word and the folder's first word from joining into one term.
  text += ' ';
  text += folder;
  std::set<std::string> tags = matchTermsInText(utf8::ToLower(text));
  tags.insert(is_loop ? "loop" : "one-shot");
  if (!key.empty()) tags.insert("melody");
  if (brightness > 4000) {
    tags.insert("bright");
  } else if (brightness > 0 && brightness < 900) {
    tags.insert("dark");
  }
  // Checked apart from the dark test, so a brightness below 250 gets both "dark" and "sub".
  if (brightness > 0 && brightness < 250) tags.insert("sub");
  if (attack > 0 && attack < 0.02 && rms > 0.1) tags.insert("punchy");
  return {tags.begin(), tags.end()};
}

std::string folderForMatching(std::string_view folder, std::string_view home,
                              std::string_view library_root) {
  if (folder.empty()) return "";
  const std::string path = paths::Clean(folder);
  if (!library_root.empty()) {
    const std::string root = paths::Clean(library_root);
    if (paths::IsWithin(root, path)) {
      const std::string parent = paths::Dir(root);
      // For root "/", Dir returns "/" itself, so "/lib/a" comes back whole.
      if (parent == root) return path;  // the root folder "/" has no parent
      // Cutting at the parent keeps the library folder's own name: root "/mnt/d/Packs" and folder
      // "/mnt/d/Packs/Techno" give "Packs/Techno".
      return Below(parent, path);
    }
  }
  if (!home.empty()) {
    const std::string h = paths::Clean(home);
    // A home of "/" would hold every path, so it is ignored and the path comes back whole.
    if (h != "/" && paths::IsWithin(h, path)) return Below(h, path);
  }
  return path;
}

}  // namespace mt::ai
