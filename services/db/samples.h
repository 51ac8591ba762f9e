// The records the system exchanges about samples and watched sample
// folders, and the pure helpers over their paths. The store's operations
// are methods of DB (db.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/db/sample_metadata.h"

namespace mt::json {
class Writer;
}

namespace mt::db {

// One row of `samples`. Optional values are absent while not yet known.
struct Sample {
  int64_t ID = 0;
  std::string Path;
  int64_t FolderID = 0;
  std::string Name;
  std::string Ext;
  int64_t Size = 0;
  int64_t MTime = 0;
  std::string Hash;
  std::string RelPath;
  std::vector<std::string> PathSegments;  // SplitRelPath(RelPath) on every read
  std::optional<double> Duration;
  std::optional<int64_t> SampleRate;
  std::optional<int64_t> Channels;
  std::optional<int64_t> BitDepth;
  std::optional<std::string> Format;
  std::optional<int64_t> Bitrate;
  std::optional<std::string> Key;
  std::optional<std::string> Scale;
  std::optional<double> KeyConf;
  std::optional<double> BPM;
  std::optional<double> BPMConf;
  std::string KeySource;
  std::string BPMSource;
  std::optional<double> Brightness;
  std::optional<double> RMS;
  std::optional<double> ZCR;
  std::optional<bool> IsLoop;
  std::optional<double> Attack;
  std::optional<int64_t> AnalyzedAt;
  std::optional<int64_t> AITaggedAt;
  bool Favorite = false;
  std::string Memo;
  std::string Artist, Album, Title, Track, Year, Comment, Genre, Label;
  std::vector<std::string> Tags;  // ascending by name
};

// One watched sample folder with its totals.
struct Folder {
  int64_t ID = 0;
  std::string Path;
  int64_t AddedAt = 0;
  std::optional<int64_t> BirthAt;  // never set by this layer
  int64_t SizeBytes = 0;
  int64_t SampleCount = 0;
  std::string Color;
};

// What a rescan needs of a stored file.
struct ExistingSample {
  int64_t ID = 0;
  int64_t Size = 0;
  int64_t MTime = 0;
};

// The lower-case extensions, dot included, that the sample and track
// scanners accept.
const std::set<std::string, std::less<>>& AudioExtensions();

// The folder names of a folder-relative path: backslashes count as slashes,
// empty and "." parts are dropped, ".." stays like any name.
std::vector<std::string> SplitRelPath(std::string_view rel_path);

// The directory of `file` relative to `folder`, names joined by "/"; empty
// for a file directly in the folder, outside it, or when `folder` is empty.
std::string relDirFromPaths(std::string_view folder, std::string_view file);

// The JSON forms (absent values and empty texts and lists left out as the
// record says; `favorite` always present).
void WriteValue(json::Writer& w, const Sample& s);
void WriteValue(json::Writer& w, const Folder& f);

}  // namespace mt::db
