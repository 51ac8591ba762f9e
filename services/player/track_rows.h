// The few track-row reads and writes the player needs before the track
// store offers them: the content hash of a track by its path, and the
// track's waveform cache row. Same contract as the sample versions in
// services/db (SampleHashByPath, GetWaveform, PutWaveform).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/errors.h"
#include "services/db/db.h"

namespace mt::player {

db::DB::HashByPath TrackHashByPath(db::DB& store, const std::string& path);
std::optional<db::CachedWaveform> GetTrackWaveform(db::DB& store, int64_t track_id, const std::string& cache_hash,
                                                   int buckets);
Result<void> PutTrackWaveform(db::DB& store, int64_t track_id, const std::string& cache_hash,
                              const db::CachedWaveform& w);

// What indexing a trimmed file needs of its source's sample row.
struct SampleRowInfo {
  int64_t FolderID = 0;
  std::string RelPath;
  std::string Name;
};
// Absent when no row has the id; fails on a query failure.
Result<std::optional<SampleRowInfo>> GetSampleRow(db::DB& store, int64_t sample_id);

}  // namespace mt::player
