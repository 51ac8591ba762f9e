// The pages and counts of the four work queues over `samples`.
#include "services/db/db.h"
#include "services/db/float_blob.h"

namespace mt::db {
namespace {

constexpr const char* kAnalysisPending = "analyzed_at IS NULL";
constexpr const char* kEmbeddingPending = "analyzed_at IS NOT NULL AND embedding_version < ?";
// The same set as "key_source IS NULL OR bpm_source IS NULL", written over
// the two expressions of idx_samples_pending_enrich so that both halves of
// the OR search that index instead of scanning the table.
constexpr const char* kEnrichPending =
    "((key_source IS NULL) = 1 OR ((key_source IS NULL) = 0 AND (bpm_source IS NULL) = 1))";
constexpr const char* kBitratePending = "analyzed_at IS NOT NULL AND bitrate IS NULL";

// `order` "+id" keeps the planner on the queue's index (sorting only the
// pending rows) where it would otherwise walk the whole table by id.
Result<PendingPage> idPathPage(DB& db, const char* cond, bool bind_version, int limit, const char* order = "id") {
  auto lease = db.reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(std::string("SELECT id, path FROM samples WHERE ") + cond + " ORDER BY " + order + " LIMIT ?");
  if (!st) return Fail(st.error());
  int i = 1;
  if (bind_version) st->Bind(i++, currentEmbeddingVersion);
  st->Bind(i, static_cast<int64_t>(limit));
  PendingPage out;
  for (;;) {
    auto row = st->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    out.IDs.push_back(st->Int(0));
    out.Paths.push_back(st->Text(1));
  }
  return out;
}

Result<int64_t> countWhere(DB& db, const char* cond, bool bind_version) {
  auto lease = db.reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(std::string("SELECT COUNT(*) FROM samples WHERE ") + cond);
  if (!st) return Fail(st.error());
  if (bind_version) st->Bind(1, currentEmbeddingVersion);
  auto row = st->Step();
  if (!row) return Fail(row.error());
  return *row ? st->Int(0) : 0;
}

}  // namespace

std::vector<uint8_t> encodeEmbedding(std::span<const float> v) { return EncodeFloat32s(v); }

Result<PendingPage> DB::PendingAnalysis(int limit) {
  return idPathPage(*this, kAnalysisPending, false, limit > 0 ? limit : 500);
}
Result<int64_t> DB::CountPendingAnalysis() { return countWhere(*this, kAnalysisPending, false); }

Result<PendingPage> DB::PendingEmbedding(int limit) {
  return idPathPage(*this, kEmbeddingPending, true, limit > 0 ? limit : 500, "+id");
}
Result<int64_t> DB::CountPendingEmbedding() { return countWhere(*this, kEmbeddingPending, true); }

Result<PendingPage> DB::PendingBitrateBackfill(int limit) {
  return idPathPage(*this, kBitratePending, false, limit > 0 ? limit : 1000);
}
Result<int64_t> DB::CountPendingBitrateBackfill() { return countWhere(*this, kBitratePending, false); }

Result<std::vector<EnrichTarget>> DB::PendingEnrichment(int limit) {
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(std::string("SELECT id, name, COALESCE(rel_path,'') FROM samples WHERE ") +
                              kEnrichPending + " ORDER BY rel_path, id LIMIT ?");
  if (!st) return Fail(st.error());
  st->Bind(1, static_cast<int64_t>(limit > 0 ? limit : 5000));
  std::vector<EnrichTarget> out;
  for (;;) {
    auto row = st->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    out.push_back({st->Int(0), st->Text(1), st->Text(2)});
  }
  return out;
}
Result<int64_t> DB::CountPendingEnrichment() { return countWhere(*this, kEnrichPending, false); }

}  // namespace mt::db
