// The waveform cache of samples.
#include <ctime>

#include "services/db/db.h"
#include "services/db/float_blob.h"

namespace mt::db {

// Returns the cached waveform only when the sample's stored row has the same cache hash and bucket
// count. A failed lease, prepare or step, a missing row and a key mismatch all read as absent, and
// no error is passed on.
std::optional<CachedWaveform> DB::GetWaveform(int64_t sample_id, const std::string& cache_hash, int buckets) {
  auto lease = reader();
  if (!lease) return std::nullopt;
  // One statement, one snapshot: the blobs always belong to the metadata
  // read beside them, and a key mismatch transfers no blob.
  auto stmt = (*lease)->Prepare(
      "SELECT cache_hash, buckets, sample_rate, frames, duration, COALESCE(channels, 1), "
      "CASE WHEN cache_hash = ?2 AND buckets = ?3 THEN min_blob END, "
      "CASE WHEN cache_hash = ?2 AND buckets = ?3 THEN max_blob END, "
      "CASE WHEN cache_hash = ?2 AND buckets = ?3 THEN min_l_blob END, "
      "CASE WHEN cache_hash = ?2 AND buckets = ?3 THEN max_l_blob END, "
      "CASE WHEN cache_hash = ?2 AND buckets = ?3 THEN min_r_blob END, "
      "CASE WHEN cache_hash = ?2 AND buckets = ?3 THEN max_r_blob END "
      "FROM waveforms WHERE sample_id = ?1");
  if (!stmt) return std::nullopt;
  // Numbered parameters let all six CASE expressions reuse ?2 and ?3.
  stmt->Bind(1, sample_id).Bind(2, cache_hash).Bind(3, static_cast<int64_t>(buckets));
  auto row = stmt->Step();
  if (!row || !*row) return std::nullopt;
  // The row is found by sample id alone, so the key is checked again here; on a mismatch the blobs
  // above were NULL and the row is dropped.
  if (stmt->Text(0) != cache_hash || stmt->Int(1) != buckets) return std::nullopt;
  CachedWaveform w;
  w.Buckets = static_cast<int>(stmt->Int(1));
  w.SampleRate = static_cast<int>(stmt->Int(2));
  w.Frames = stmt->Int(3);
  w.Duration = stmt->Double(4);
  // A NULL channel count reads as 1 through the COALESCE.
  w.Channels = static_cast<int>(stmt->Int(5));
  w.Min = DecodeFloat32s(stmt->Blob(6));
  w.Max = DecodeFloat32s(stmt->Blob(7));
  // Stereo blobs stored from empty lists decode to empty lists.
  w.MinL = DecodeFloat32s(stmt->Blob(8));
  w.MaxL = DecodeFloat32s(stmt->Blob(9));
  w.MinR = DecodeFloat32s(stmt->Blob(10));
  w.MaxR = DecodeFloat32s(stmt->Blob(11));
  return w;
}

// Upserts the single row per sample: a second put replaces every column, including the cache hash,
// so earlier keys stop matching. created_at takes the current time in seconds, and a put for an
// unknown sample fails.
Result<void> DB::PutWaveform(int64_t sample_id, const std::string& cache_hash, const CachedWaveform& w) {
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  auto stmt = (*lease)->Prepare(
      "INSERT INTO waveforms(sample_id, cache_hash, buckets, sample_rate, frames, duration, channels, "
      "min_blob, max_blob, min_l_blob, max_l_blob, min_r_blob, max_r_blob, created_at) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(sample_id) DO UPDATE SET cache_hash = excluded.cache_hash, buckets = excluded.buckets, "
      "sample_rate = excluded.sample_rate, frames = excluded.frames, duration = excluded.duration, "
      "channels = excluded.channels, min_blob = excluded.min_blob, max_blob = excluded.max_blob, "
      "min_l_blob = excluded.min_l_blob, max_l_blob = excluded.max_l_blob, "
      "min_r_blob = excluded.min_r_blob, max_r_blob = excluded.max_r_blob, created_at = excluded.created_at");
  if (!stmt) return Fail(stmt.error());
  stmt->Bind(1, sample_id)
      .Bind(2, cache_hash)
      .Bind(3, static_cast<int64_t>(w.Buckets))
      .Bind(4, static_cast<int64_t>(w.SampleRate))
      .Bind(5, w.Frames)
      .Bind(6, w.Duration)
      .Bind(7, static_cast<int64_t>(w.Channels))
      .BindBlob(8, EncodeFloat32s(w.Min))
      .BindBlob(9, EncodeFloat32s(w.Max))
      .BindBlob(10, EncodeFloat32s(w.MinL))
      .BindBlob(11, EncodeFloat32s(w.MaxL))
      .BindBlob(12, EncodeFloat32s(w.MinR))
      .BindBlob(13, EncodeFloat32s(w.MaxR))
      .Bind(14, static_cast<int64_t>(std::time(nullptr)));
  return stmt->Exec();
}

// Reads the mono min and max lists whatever the cache key is. Found is set only when the max list
// is non-empty, so a row stored with empty lists counts as having no peaks.
DB::Peaks DB::DragWaveformPeaks(int64_t sample_id) {
  Peaks p;
  auto lease = reader();
  if (!lease) return p;
  auto stmt = (*lease)->Prepare("SELECT min_blob, max_blob FROM waveforms WHERE sample_id = ?");
  if (!stmt) return p;
  stmt->Bind(1, sample_id);
  auto row = stmt->Step();
  if (!row || !*row) return p;
  auto mn = DecodeFloat32s(stmt->Blob(0));
  auto mx = DecodeFloat32s(stmt->Blob(1));
  if (mx.empty()) return p;
  p.Min = std::move(mn);
  p.Max = std::move(mx);
  p.Found = true;
  return p;
}

// Looks the sample up by its exact stored path; a NULL hash reads as an empty string, so Found,
// not Hash, tells a hit from a miss.
DB::HashByPath DB::SampleHashByPath(const std::string& path) {
  HashByPath h;
  auto lease = reader();
  if (!lease) return h;
  auto stmt = (*lease)->Prepare("SELECT id, COALESCE(hash, '') FROM samples WHERE path = ?");
  if (!stmt) return h;
  stmt->Bind(1, path);
  auto row = stmt->Step();
  if (!row || !*row) return h;
  h.ID = stmt->Int(0);
  h.Hash = stmt->Text(1);
  h.Found = true;
  return h;
}

}  // namespace mt::db
