// The track filter: the one query record that selects tracks, and its
// translation into an SQL condition over `tracks` (buildTrackWhere) that
// every filtered track query shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"
#include "services/db/sample_filter.h"

namespace mt::json {
class Writer;
}

namespace mt::db {

// The zero value of each field sets no condition. Limit, Offset, SortBy and
// SortDir only page and sort track lists.
struct TrackFilter {
  int64_t FolderID = 0;
  std::string Search;
  int Limit = 0;
  int Offset = 0;
  std::string SortBy;
  std::string SortDir;
  std::string Key;
  std::string Scale;
  std::vector<KeyScalePair> KeyScales;
  double BPMMin = 0, BPMMax = 0;
  double DurationMin = 0, DurationMax = 0;
  int EnergyMin = 0, EnergyMax = 0;
  std::string Genre;
  int YearMin = 0, YearMax = 0;
  bool FavoritesOnly = false;
  std::vector<int64_t> IDs;
  std::vector<std::string> Tags;
  std::string TagMode;  // "any", else every tag
  bool operator==(const TrackFilter&) const = default;
};

// A condition over `tracks` with its values in placeholder order; the text
// always begins with "1=1" and names columns without a table prefix.
Where buildTrackWhere(const TrackFilter& f);

// Every key is written, an absent list as null.
void WriteValue(json::Writer& w, const TrackFilter& f);
// Missing and null keys are zero values.
Result<void> FromJSON(const nlohmann::json& j, TrackFilter& f);

}  // namespace mt::db
