/*
 * Holds the SQL the player runs on the tracks, track_waveforms and samples tables. resolveCache
 * falls back to TrackHashByPath when a path is not a sample, cacheGet and cachePut call the track
 * waveform read and write for track targets, and indexTrimmed reads the source's sample row. Each
 * function takes a reader or writer lease from the store for one prepared statement. The two track
 * reads turn every failure into "not found", so a database fault only costs a cache miss; the
 * waveform write and GetSampleRow return the error.
 */
#include "services/player/track_rows.h"

#include <ctime>

#include "services/db/float_blob.h"

namespace mt::player {

db::DB::HashByPath TrackHashByPath(db::DB& store, const std::string& path) {
  db::DB::HashByPath h;
  auto lease = store.reader();
  if (!lease) return h;
  // A NULL hash comes back as an empty string, which cachePut and spectrogramKey treat as having
  // no hash.
  auto stmt = (*lease)->Prepare("SELECT id, COALESCE(hash, '') FROM tracks WHERE path = ?");
  if (!stmt) return h;
  stmt->Bind(1, path);
  auto row = stmt->Step();
  // A failed step and an empty result both leave Found false.
  if (!row || !*row) return h;
  h.ID = stmt->Int(0);
  h.Hash = stmt->Text(1);
  h.Found = true;
  return h;
}

std::optional<db::CachedWaveform> GetTrackWaveform(db::DB& store, int64_t track_id, const std::string& cache_hash,
                                                   int buckets) {
  auto lease = store.reader();
  if (!lease) return std::nullopt;
  // A row must match the track, the cache key and the bucket count, so an envelope at another
  // resolution is a miss; a NULL channel count is read as 1.
  auto stmt = (*lease)->Prepare(
      "SELECT buckets, sample_rate, frames, duration, COALESCE(channels, 1), "
      "min_blob, max_blob, min_l_blob, max_l_blob, min_r_blob, max_r_blob "
      "FROM track_waveforms WHERE track_id = ?1 AND cache_hash = ?2 AND buckets = ?3");
  if (!stmt) return std::nullopt;
  stmt->Bind(1, track_id).Bind(2, cache_hash).Bind(3, static_cast<int64_t>(buckets));
  auto row = stmt->Step();
  if (!row || !*row) return std::nullopt;
  db::CachedWaveform w;
  w.Buckets = static_cast<int>(stmt->Int(0));
  w.SampleRate = static_cast<int>(stmt->Int(1));
  w.Frames = stmt->Int(2);
  w.Duration = stmt->Double(3);
  w.Channels = static_cast<int>(stmt->Int(4));
  w.Min = db::DecodeFloat32s(stmt->Blob(5));
  w.Max = db::DecodeFloat32s(stmt->Blob(6));
  w.MinL = db::DecodeFloat32s(stmt->Blob(7));
  w.MaxL = db::DecodeFloat32s(stmt->Blob(8));
  w.MinR = db::DecodeFloat32s(stmt->Blob(9));
  w.MaxR = db::DecodeFloat32s(stmt->Blob(10));
  return w;
}

Result<void> PutTrackWaveform(db::DB& store, int64_t track_id, const std::string& cache_hash,
                              const db::CachedWaveform& w) {
  auto lease = store.writer();
  if (!lease) return Fail(lease.error());
  // INSERT OR REPLACE overwrites any row it conflicts with instead of failing; created_at is Unix
  // time in seconds.
  auto stmt = (*lease)->Prepare(
      "INSERT OR REPLACE INTO track_waveforms(track_id, cache_hash, buckets, sample_rate, frames, duration, "
      "channels, min_blob, max_blob, min_l_blob, max_l_blob, min_r_blob, max_r_blob, created_at) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!stmt) return Fail(stmt.error());
  stmt->Bind(1, track_id)
      .Bind(2, cache_hash)
      .Bind(3, static_cast<int64_t>(w.Buckets))
      .Bind(4, static_cast<int64_t>(w.SampleRate))
      .Bind(5, w.Frames)
      .Bind(6, w.Duration)
      .Bind(7, static_cast<int64_t>(w.Channels))
      .BindBlob(8, db::EncodeFloat32s(w.Min))
      .BindBlob(9, db::EncodeFloat32s(w.Max))
      .BindBlob(10, db::EncodeFloat32s(w.MinL))
      .BindBlob(11, db::EncodeFloat32s(w.MaxL))
      .BindBlob(12, db::EncodeFloat32s(w.MinR))
      .BindBlob(13, db::EncodeFloat32s(w.MaxR))
      .Bind(14, static_cast<int64_t>(std::time(nullptr)));
  return stmt->Exec();
}

Result<std::optional<SampleRowInfo>> GetSampleRow(db::DB& store, int64_t sample_id) {
  auto lease = store.reader();
  if (!lease) return Fail(lease.error());
  auto stmt = (*lease)->Prepare("SELECT folder_id, COALESCE(rel_path, ''), name FROM samples WHERE id = ?");
  if (!stmt) return Fail(stmt.error());
  stmt->Bind(1, sample_id);
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  // Unlike the reads above, this tells a missing row (empty optional) apart from a failed step
  // (error).
  if (!*row) return std::optional<SampleRowInfo>();
  SampleRowInfo info;
  info.FolderID = stmt->Int(0);
  info.RelPath = stmt->Text(1);
  info.Name = stmt->Text(2);
  return std::optional<SampleRowInfo>(std::move(info));
}

}  // namespace mt::player
