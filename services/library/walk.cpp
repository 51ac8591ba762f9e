/*
 * Walks a folder tree depth first. listDir reads one folder and sorts its entries by name, and
 * Walker::Dir visits them in that order, recursing into subfolders and passing regular files, and
 * links whose target is a regular file, to the hooks. Walker's outcome records two things along
 * the way: whether any entry had to be passed over and whether a hook stopped the walk. WalkTree
 * lists the root before anything else, so problems below the root only reach the skipped hook and
 * never fail the call. IsAudioPath matches a path's lower-cased extension against the database's
 * audio extension set.
 */
#include "services/library/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/db/samples.h"

namespace mt::library {
namespace {

// d_type from readdir; DT_UNKNOWN means the file system gave no type, and Dir then learns it with
// lstat.
struct Entry {
  std::string name;
  unsigned char type;
};

// Keeps the root from producing a double slash: "/" and "a" give "/a", while "/x" and "a" give
// "/x/a".
std::string child(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The root's own entries get no prefix: "" and "a" give "a", while "a" and "b" give "a/b".
std::string childRel(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// The names of one folder, sorted; an error when it cannot be listed.
Result<std::vector<Entry>> listDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return Fail(PathError("open", dir, errno));
  std::vector<Entry> out;
  // readdir returns null both at the end and on error, so errno is cleared first and only a
  // nonzero value afterwards means a failure.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back({std::move(name), e->d_type});
    // Cleared again after each entry so that a value left behind by this loop's own work is not
    // read as a readdir failure.
    errno = 0;
  }
  // Saved before closedir, which may change errno.
  int err = errno;
  ::closedir(d);
  if (err != 0) return Fail(PathError("readdirent", dir, err));
  // std::string compares bytes, so "B" sorts before "a" and the visiting order never depends on
  // the order readdir returns.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

// Holds a reference to the hooks, so they must outlive the walker; outcome collects the result
// across all recursive Dir calls.
class Walker {
 public:
  Walker(const WalkHooks& hooks) : hooks_(hooks) {}

  // False when the walk was stopped.
  bool Dir(const std::string& dir, const std::string& rel, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      // Checked before each entry, so a stop takes effect between files even deep in the tree and
      // unwinds every level through the false result.
      if (hooks_.stopped && hooks_.stopped()) return stop();
      const std::string path = child(dir, e.name);
      unsigned char type = e.type;
      struct stat st {};
      bool have_stat = false;
      if (type == DT_UNKNOWN) {
        // lstat does not follow links, so a link is classified as DT_LNK here and resolved further
        // down.
        if (::lstat(path.c_str(), &st) != 0) {
          skip("dirent.Info failed", path, PathError("lstat", path, errno));
          continue;
        }
        have_stat = true;
        // Sockets, pipes and devices become DT_UNKNOWN and are dropped by the DT_REG/DT_LNK check
        // below.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        // Only folders are hidden by a leading dot; listDir has already removed "." and "..", and
        // files starting with "." are still visited.
        if (e.name[0] == '.') continue;
        auto sub = listDir(path);
        if (!sub) {
          // A subfolder that cannot be listed marks the walk incomplete, but its siblings are
          // still visited.
          skip("walk error", path, sub.error());
          continue;
        }
        // False from below means a stop, so the rest of this folder is abandoned too.
        if (!Dir(path, childRel(rel, e.name), *sub)) return false;
        continue;
      }
      if (type != DT_REG && type != DT_LNK) continue;
      // Checked before any stat, so an unwanted name costs no system call beyond readdir.
      if (hooks_.want && !hooks_.want(e.name)) continue;
      if (type == DT_LNK) {
        // A link counts by its target; a folder behind it is not entered
        // and a target that is gone is no file of the tree.
        if (::stat(path.c_str(), &st) != 0) {
          // Only logged and never sent to skipped, so a dangling link leaves complete true.
          log::Debugf("[scan] dangling link, skipping path=%q", path);
          continue;
        }
        // A link to a folder or another non-regular target is dropped and never entered.
        if (!S_ISREG(st.st_mode)) continue;
      } else if (!have_stat && ::lstat(path.c_str(), &st) != 0) {
        skip("dirent.Info failed", path, PathError("lstat", path, errno));
        continue;
      }
      // For a link, st holds the target's size and mtime; nanoseconds are dropped.
      WalkFile f{path, e.name, rel, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec)};
      if (!hooks_.file(std::move(f))) return stop();
    }
    return true;
  }

  WalkOutcome outcome;

 private:
  // Returns false so that callers can write return stop() and unwind.
  bool stop() {
    outcome.stopped = true;
    return false;
  }
  // Marks the outcome incomplete but lets the walk continue.
  void skip(std::string_view what, const std::string& path, const Error& err) {
    outcome.complete = false;
    if (hooks_.skipped) hooks_.skipped(what, path, err);
  }
  const WalkHooks& hooks_;
};

}  // namespace

// "/a/b.WAV" gives ".wav" and matches; "x.d/file" has its dot before the last separator and fails;
// a name with no dot fails. The extension keeps its dot.
bool IsAudioPath(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return false;
  return db::AudioExtensions().contains(strings::ToLowerASCII(path.substr(dot)));
}

// The root is listed first, so a hidden root that cannot be listed still fails; "." itself and
// ".." are not treated as hidden. A hidden root returns a complete, unstopped outcome, and Dir's
// result is dropped because the outcome already records a stop.
Result<WalkOutcome> WalkTree(const std::string& root, const WalkHooks& hooks) {
  auto entries = listDir(root);
  if (!entries) return Fail(entries.error());
  Walker w(hooks);
  std::string base = paths::Base(root);
  if (base.size() > 1 && base[0] == '.' && base != "..") return w.outcome;
  w.Dir(root, "", *entries);
  return w.outcome;
}

}  // namespace mt::library
