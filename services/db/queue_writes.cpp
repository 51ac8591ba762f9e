// The batch writers of the work queues: each stores results in one
// transaction and so takes the rows out of their queue. The embedding index
// follows only after a commit.
#include <ctime>

#include "services/db/db.h"

namespace mt::db {
namespace {

// Whole seconds from std::time, stored as analyzed_at.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// A key or tempo read from the name keeps its value, confidence and
// provenance; every condition reads the row as it was before the update.
constexpr const char* kAnalysisUpdate =
    "UPDATE samples SET duration = ?, samplerate = ?, channels = ?, bit_depth = ?, format = ?, bitrate = ?, "
    "musical_key = CASE WHEN key_source = 'name' THEN musical_key ELSE ? END, "
    "scale = CASE WHEN key_source = 'name' THEN scale ELSE ? END, "
    "key_conf = CASE WHEN key_source = 'name' THEN key_conf ELSE ? END, "
    "bpm = CASE WHEN bpm_source = 'name' THEN bpm ELSE ? END, "
    "bpm_conf = CASE WHEN bpm_source = 'name' THEN bpm_conf ELSE ? END, "
    "key_source = CASE WHEN key_source = 'name' THEN 'name' ELSE 'dsp' END, "
    "bpm_source = CASE WHEN bpm_source = 'name' THEN 'name' ELSE 'dsp' END, "
    "brightness = ?, rms = ?, zcr = ?, is_loop = ?, attack = ?, embedding = ?, embedding_version = ?, "
    "artist = ?, album = ?, title = ?, track = ?, year = ?, comment = ?, genre = ?, label = ?, analyzed_at = ? "
    "WHERE id = ?";

// A sample without an embedding gets NULL rather than an encoded empty vector.
void bindVector(Stmt& st, int i, std::span<const float> v) {
  if (v.empty()) {
    st.BindNull(i);
  } else {
    auto blob = encodeEmbedding(v);
    st.BindBlob(i, blob);
  }
}

// The 28 values of the analysis update.
void saveAnalysisArgs(Stmt& st, int64_t id, const AnalysisResult& r, int64_t stamp) {
  st.Bind(1, r.Duration).Bind(2, r.SampleRate).Bind(3, r.Channels).Bind(4, r.BitDepth);
  st.BindNullable(5, r.Format);
  // A bitrate of 0 or less is stored as NULL.
  if (r.Bitrate > 0) {
    st.Bind(6, r.Bitrate);
  } else {
    st.BindNull(6);
  }
  // The key and tempo values bind even when the row keeps name-derived ones; the CASE expressions
  // then ignore them.
  st.BindNullable(7, r.Key).BindNullable(8, r.Scale).Bind(9, r.KeyConf).Bind(10, r.BPM).Bind(11, r.BPMConf);
  st.Bind(12, r.Brightness).Bind(13, r.RMS).Bind(14, r.ZCR).Bind(15, int64_t{r.IsLoop ? 1 : 0}).Bind(16, r.Attack);
  bindVector(st, 17, r.Embedding);
  // The version comes from the same vector that is stored, so the two match.
  st.Bind(18, embeddingVersionFor(r.Embedding));
  const SampleMetadata& m = r.Meta;
  int i = 19;
  // Binds positions 19 to 26; this order must match artist..label in the SQL.
  for (const std::string* t : {&m.Artist, &m.Album, &m.Title, &m.Track, &m.Year, &m.Comment, &m.Genre, &m.Label}) {
    st.BindNullable(i++, *t);
  }
  // Position 27 is analyzed_at and 28 is the WHERE id.
  st.Bind(27, stamp).Bind(28, id);
}

}  // namespace

// The block gives the writer back before embUpsert. A failed update returns before the index is
// touched.
Result<void> DB::SaveAnalysis(int64_t id, const AnalysisResult& r) {
  {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare(kAnalysisUpdate);
    if (!st) return Fail(st.error());
    saveAnalysisArgs(*st, id, r, Now());
    if (auto e = st->Exec(); !e) return e;
  }
  embUpsert(id, r.Embedding);
  return {};
}

// An empty batch returns before taking a writer. All rows share one transaction and one stamp.
Result<void> DB::SaveAnalysisBatch(std::span<const AnalysisSave> batch) {
  if (batch.empty()) return {};
  {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    auto tx = Tx::Begin(**lease);
    if (!tx) return Fail(tx.error());
    auto st = tx->conn().Prepare(kAnalysisUpdate);
    if (!st) return Fail(st.error());
    const int64_t stamp = Now();
    for (const auto& e : batch) {
      saveAnalysisArgs(*st, e.ID, *e.Res, stamp);
      if (auto r = st->Exec(); !r) return r;
    }
    *st = Stmt();
    if (auto r = tx->Commit(); !r) return r;
  }
  // The index is updated for each row only once the whole batch has committed.
  for (const auto& e : batch) embUpsert(e.ID, e.Res->Embedding);
  return {};
}

Result<void> DB::SaveEmbedding(int64_t id, std::span<const float> vec) {
  {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare("UPDATE samples SET embedding=?, embedding_version=? WHERE id=?");
    if (!st) return Fail(st.error());
    bindVector(*st, 1, vec);
    st->Bind(2, embeddingVersionFor(vec)).Bind(3, id);
    if (auto r = st->Exec(); !r) return r;
  }
  embUpsert(id, vec);
  return {};
}

Result<void> DB::SaveEmbeddingBatch(std::span<const EmbeddingSave> batch) {
  if (batch.empty()) return {};
  {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    auto tx = Tx::Begin(**lease);
    if (!tx) return Fail(tx.error());
    auto st = tx->conn().Prepare("UPDATE samples SET embedding=?, embedding_version=? WHERE id=?");
    if (!st) return Fail(st.error());
    for (const auto& e : batch) {
      bindVector(*st, 1, e.Vec);
      st->Bind(2, embeddingVersionFor(e.Vec)).Bind(3, e.ID);
      if (auto r = st->Exec(); !r) return r;
    }
    *st = Stmt();
    if (auto r = tx->Commit(); !r) return r;
  }
  for (const auto& e : batch) embUpsert(e.ID, e.Vec);
  return {};
}

// Keeps the stored vector and only marks it current, in the row and in the index.
Result<void> DB::MarkEmbeddingCurrent(int64_t id) {
  {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare("UPDATE samples SET embedding_version=? WHERE id=?");
    if (!st) return Fail(st.error());
    st->Bind(1, currentEmbeddingVersion).Bind(2, id);
    if (auto r = st->Exec(); !r) return r;
  }
  embSetVersion(id, currentEmbeddingVersion);
  return {};
}

// A key or tempo parsed from the name is stored with source 'name', which the analysis update
// later keeps. Without one, the source becomes 'dsp' only if none is set, so an existing 'name'
// stays. There is no index step, so the lease lives to the end.
Result<void> DB::SaveNameEnrichmentBatch(std::span<const NameEnrichment> batch) {
  if (batch.empty()) return {};
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  auto tx = Tx::Begin(**lease);
  if (!tx) return Fail(tx.error());
  Conn& c = tx->conn();
  auto key = c.Prepare("UPDATE samples SET musical_key=?, scale=?, key_conf=?, key_source='name' WHERE id=?");
  if (!key) return Fail(key.error());
  auto bpm = c.Prepare("UPDATE samples SET bpm=?, bpm_conf=?, bpm_source='name' WHERE id=?");
  if (!bpm) return Fail(bpm.error());
  // The IS NULL guard leaves an already set source, including 'name', in place.
  auto key_dsp = c.Prepare("UPDATE samples SET key_source='dsp' WHERE id=? AND key_source IS NULL");
  if (!key_dsp) return Fail(key_dsp.error());
  auto bpm_dsp = c.Prepare("UPDATE samples SET bpm_source='dsp' WHERE id=? AND bpm_source IS NULL");
  if (!bpm_dsp) return Fail(bpm_dsp.error());
  for (const auto& e : batch) {
    if (e.HasKey) {
      key->Bind(1, e.Key).BindNullable(2, e.Scale).Bind(3, e.KeyConf).Bind(4, e.ID);
      if (auto r = key->Exec(); !r) return r;
    } else {
      key_dsp->Bind(1, e.ID);
      if (auto r = key_dsp->Exec(); !r) return r;
    }
    if (e.HasBPM) {
      bpm->Bind(1, e.BPM).Bind(2, e.BPMConf).Bind(3, e.ID);
      if (auto r = bpm->Exec(); !r) return r;
    } else {
      bpm_dsp->Bind(1, e.ID);
      if (auto r = bpm_dsp->Exec(); !r) return r;
    }
  }
  *key = Stmt();
  *bpm = Stmt();
  *key_dsp = Stmt();
  *bpm_dsp = Stmt();
  return tx->Commit();
}

// The bitrate is always written. The duration is bound twice, once for the test and once for the
// value, and replaces the stored one only when positive: a duration of 0 keeps the old value.
Result<void> DB::SaveBitrateBackfillBatch(std::span<const BitrateBackfill> batch) {
  if (batch.empty()) return {};
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  auto tx = Tx::Begin(**lease);
  if (!tx) return Fail(tx.error());
  auto st = tx->conn().Prepare(
      "UPDATE samples SET bitrate = ?, duration = CASE WHEN ? > 0 THEN ? ELSE duration END WHERE id = ?");
  if (!st) return Fail(st.error());
  for (const auto& e : batch) {
    st->Bind(1, e.Bitrate).Bind(2, e.Duration).Bind(3, e.Duration).Bind(4, e.ID);
    if (auto r = st->Exec(); !r) return r;
  }
  *st = Stmt();
  return tx->Commit();
}

}  // namespace mt::db
