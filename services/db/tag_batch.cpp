// The write of one tagging run: every sample's "ai" assignments replaced
// and its stamp set, in one transaction.
#include <ctime>

#include "services/db/db.h"

namespace mt::db {

// Either every result is written or none is: any early return drops the Tx uncommitted. An empty
// span returns success without taking the writer.
Result<void> DB::ApplyAITagsBatch(std::span<const AITagResult> results) {
  if (results.empty()) return {};
  // Holds ids found or created in this call. They reach the shared tagIDCache only after the
  // commit, so ids of tags from a rolled-back batch are never cached.
  std::map<std::string, int64_t> batch;
  {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    auto tx = Tx::Begin(**lease);
    if (!tx) return Fail(tx.error());
    Conn& c = tx->conn();
    auto del = c.Prepare("DELETE FROM sample_tags WHERE sample_id = ? AND source = 'ai'");
    if (!del) return Fail(del.error());
    auto tag = c.Prepare(
        "INSERT INTO sample_tags(sample_id, tag_id, confidence, source) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(sample_id, tag_id) DO UPDATE SET confidence = excluded.confidence, source = excluded.source");
    if (!tag) return Fail(tag.error());
    auto stamp = c.Prepare("UPDATE samples SET ai_tagged_at = ? WHERE id = ?");
    if (!stamp) return Fail(stamp.error());
    // One timestamp serves the whole batch, so every sample in it gets the same ai_tagged_at.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));

    for (const auto& res : results) {
      del->Bind(1, res.SampleID);
      if (auto r = del->Exec(); !r) return r;
      for (const auto& t : res.Tags) {
        // An empty source is written as "manual". The delete above removes only 'ai' rows, so such
        // assignments survive a later re-tag.
        const std::string source = t.Source.empty() ? "manual" : t.Source;
        const std::string key = tagCacheKey(t.Name, t.Group);
        std::optional<int64_t> id;
        {
          // The lock covers only the cache lookup, not the database call below.
          std::lock_guard lock(tagIDMu);
          if (auto it = tagIDCache.find(key); it != tagIDCache.end()) id = it->second;
        }
        if (!id) {
          if (auto it = batch.find(key); it != batch.end()) id = it->second;
        }
        if (!id) {
          auto found = lookupOrCreateTag(c, t.Name, t.Group, source);
          if (!found) return Fail(found.error());
          id = *found;
          batch[key] = *found;
        }
        // For an existing (sample, tag) pair the upsert overwrites confidence and source, so an
        // 'auto' row becomes 'ai'.
        tag->Bind(1, res.SampleID).Bind(2, *id).Bind(3, t.Confidence).Bind(4, source);
        if (auto r = tag->Exec(); !r) return r;
      }
      stamp->Bind(1, now).Bind(2, res.SampleID);
      if (auto r = stamp->Exec(); !r) return r;
    }
    // Statements must be finished before the commit.
    del = Stmt();
    tag = Stmt();
    stamp = Stmt();
    if (auto r = tx->Commit(); !r) return r;
  }
  if (!batch.empty()) {
    std::lock_guard lock(tagIDMu);
    for (const auto& [k, v] : batch) tagIDCache[k] = v;
  }
  return {};
}

}  // namespace mt::db
