// Stored paths by row id, for the drag-out of samples, tracks and MIDI files.
#include <unordered_map>
#include <unordered_set>

#include "services/db/db.h"

namespace mt::db {

// Deduplicates the ids so each row is read once, then walks the ids as given, so the output keeps
// their order and repeats. Unknown ids and rows with an empty path are left out.
Result<std::vector<std::string>> DB::pathsByIDs(const char* table, std::span<const int64_t> ids) {
  std::vector<std::string> out;
  // An empty list returns before taking a reader lease.
  if (ids.empty()) return out;
  std::vector<int64_t> distinct;
  std::unordered_set<int64_t> seen;
  for (int64_t id : ids) {
    if (seen.insert(id).second) distinct.push_back(id);
  }
  std::unordered_map<int64_t, std::string> paths;
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    // QueryIDChunks splits the ids into several IN lists when they exceed the bound-variable
    // limit.
    auto walked = QueryIDChunks(**lease, std::string("SELECT id, path FROM ") + table + " WHERE id IN ", "", distinct,
                                [&](Stmt& st) -> Result<void> {
                                  paths[st.Int(0)] = st.Text(1);
                                  return {};
                                });
    if (!walked) return Fail(walked.error());
  }
  for (int64_t id : ids) {
    if (auto it = paths.find(id); it != paths.end() && !it->second.empty()) out.push_back(it->second);
  }
  return out;
}

// The three public lookups differ only in the table they read.
Result<std::vector<std::string>> DB::PathsByIDs(std::span<const int64_t> ids) { return pathsByIDs("samples", ids); }

Result<std::vector<std::string>> DB::TrackPathsByIDs(std::span<const int64_t> ids) {
  return pathsByIDs("tracks", ids);
}

Result<std::vector<std::string>> DB::MidiPathsByIDs(std::span<const int64_t> ids) {
  return pathsByIDs("midi_files", ids);
}

}  // namespace mt::db
