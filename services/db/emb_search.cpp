// Loading the embedding indexes and searching them.
#include "services/db/db.h"

namespace mt::db {

// The index is checked twice. Current() without the lock is the fast path, and CurrentLocked()
// repeats the test after LoadLock, because another caller may have finished loading while this one
// waited.
Result<void> DB::ensureIndex(EmbIndex& index, const char* table) {
  if (index.Current()) return {};
  auto lock = index.LoadLock();
  if (index.CurrentLocked()) return {};
  EmbIndex::Builder built = index.RecycleLocked();
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto stmt = (*lease)->Prepare(std::string("SELECT id, embedding, embedding_version FROM ") + table +
                                  " WHERE embedding IS NOT NULL");
    if (!stmt) return Fail(stmt.error());
    for (;;) {
      auto row = stmt->Step();
      // A failed step returns before InstallLocked, so the index stays not current and the next
      // search tries the load again.
      if (!row) return Fail(row.error());
      if (!*row) break;
      // The columns are read by position: id at 0, the version at 2, and the vector blob at 1.
      built.Add(stmt->Int(0), static_cast<int32_t>(stmt->Int(2)), stmt->BlobView(1));
    }
  }
  index.InstallLocked(std::move(built));
  return {};
}

Result<std::vector<scored>> DB::searchEmbIndex(std::span<const float> query, int32_t version, int64_t excluded,
                                               const std::unordered_set<int64_t>* allowed,
                                               const std::unordered_set<int64_t>* denied, int k,
                                               std::span<const double> weights) {
  // The samples index is loaded on demand. The track search below does the same against its own
  // index and the tracks table.
  if (auto r = ensureIndex(emb_, "samples"); !r) return Fail(r.error());
  return emb_.searchIdx(query, version, excluded, allowed, denied, k, weights);
}

Result<std::vector<scored>> DB::searchTrackEmbIndex(std::span<const float> query, int32_t version,
                                                    int64_t excluded, const std::unordered_set<int64_t>* allowed,
                                                    const std::unordered_set<int64_t>* denied, int k,
                                                    std::span<const double> weights) {
  if (auto r = ensureIndex(emb_tracks_, "tracks"); !r) return Fail(r.error());
  return emb_tracks_.searchIdx(query, version, excluded, allowed, denied, k, weights);
}

}  // namespace mt::db
