// The folder walk of the scan: depth first, names in byte order, hidden
// folders skipped, symbolic links to folders never entered, and every
// entry that cannot be read reported and passed over, so that the caller
// knows whether the walk saw the whole tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/errors.h"

namespace mt::library {

struct WalkFile {
  std::string path;     // the folder's path joined with the names below it
  std::string name;     // file name with extension
  std::string rel_dir;  // folders below the root joined by "/"; "" directly in it
  int64_t size = 0;
  int64_t mtime = 0;  // whole Unix seconds
};

struct WalkHooks {
  // Whether a file name is wanted; its details are read only when it is.
  std::function<bool(std::string_view name)> want;
  // A wanted file; false ends the walk (the run was cancelled).
  std::function<bool(WalkFile&& file)> file;
  // An entry below the root that could not be read ("what" names the
  // step: "walk error" or "dirent.Info failed").
  std::function<void(std::string_view what, const std::string& path, const Error& err)> skipped;
  std::function<bool()> stopped;  // checked before every entry
};

struct WalkOutcome {
  bool complete = true;  // no entry below the root failed to be read
  bool stopped = false;  // ended early by `file` or `stopped`
};

// Whether a path names an audio file: the lower-cased ending from the last
// "." after the last "/" or "\\" is one of the audio extensions.
bool IsAudioPath(std::string_view path);

// Fails only when the root itself cannot be listed. A root whose own name
// begins with "." is walked as empty. Symbolic links to files count as
// files with their target's details; a link whose target is gone is passed
// over (it is no file of the tree).
Result<WalkOutcome> WalkTree(const std::string& root, const WalkHooks& hooks);

}  // namespace mt::library
