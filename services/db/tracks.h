// The music-track records the database exchanges: one track row, and a hit
// of the searches by sound over tracks. The operations are methods of DB
// (db.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::json {
class Writer;
}

namespace mt::db {

class Stmt;

// One row of `tracks`. Optional values are absent while the column holds
// none; texts a column holds as absent read as empty.
struct Track {
  int64_t ID = 0;
  std::string Path;
  int64_t FolderID = 0;
  std::string Name;
  std::string Ext;
  int64_t Size = 0;
  int64_t MTime = 0;
  std::string Hash;
  std::string RelPath;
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
  std::optional<double> Attack;
  std::optional<int64_t> Energy;
  std::optional<double> EnergyConf;
  std::string Artist, Title, Album, Genre, Year, Label, Comment;
  std::string ArtworkPath;
  std::optional<double> PreviewOffset;
  std::optional<int64_t> AnalyzedAt;
  std::optional<int64_t> AITaggedAt;
  bool Favorite = false;
  std::string Memo;
  std::vector<std::string> Tags;  // ascending by name
};

// One found track with its weighted cosine distance (0..2) and 1 - distance.
struct SimilarTrackResult {
  Track T;
  double Distance = 0;
  double Score = 0;
};

// The expressions every full read of a track selects, in the field order
// of Track (tags excepted); scanTrackRow reads a row of them.
extern const char* const kTrackColumns;
// A row of kTrackColumns, without tags. A row without a folder id fails.
Result<Track> scanTrackRow(const Stmt& st);

// Absent values and empty texts and lists left out; `favorite` always.
void WriteValue(json::Writer& w, const Track& t);
void WriteValue(json::Writer& w, const SimilarTrackResult& r);

}  // namespace mt::db
