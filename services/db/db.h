// The library database handle. One DB is opened by the start-up code, shared
// by reference with every service that keeps library data, and closed once
// at shutdown.
//
// Connections: all writes, and the reads inside write transactions, go
// through the single writer connection, held for a whole transaction (a
// caller that wants it waits while another holds it); all other reads go
// through the read-only pool of max(4, processors) connections. A read-only
// handle (OpenReadOnly) has only the pool, which then also serves as writer.
//
// Every operation is safe to call from many threads at once. A caller that
// holds a connection (a Lease) calls no other operation of the handle that
// needs the same pool until it lets go: the writer is not re-entrant. After
// Close, every call fails with kClosed (or answers empty where it cannot
// fail).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "base/rwmutex.h"
#include "services/db/emb_index.h"
#include "services/db/pool.h"
#include "services/db/result_cache.h"
#include "services/db/samples.h"
#include "services/db/sqlite.h"
#include "services/db/waveform.h"

namespace mt::db {

class DB;

// Opens or creates the library file at `path` and brings its schema to
// kSchemaVersion. A file at a higher level opens as it is (with a warning in
// the log). Errors: "migrate: %w" (the file cannot be opened, or a
// migration failed; the file keeps every step before the failed one),
// "open sqlite (ro): %w". On failure everything opened is closed.
Result<std::unique_ptr<DB>> Open(const std::string& path);

// Opens an existing library file read-only, for a second process while the
// program may be writing. The file must be at exactly kSchemaVersion.
Result<std::unique_ptr<DB>> OpenReadOnly(const std::string& path);

class DB final {
 public:
  ~DB();
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  // Closes the read pool, checkpoints the write-ahead log with TRUNCATE
  // (its result ignored), then closes the writer and returns that result.
  // Waits for connections in use to come back (never call it while holding
  // one). Idempotent and safe from two threads: later calls return success.
  Result<void> Close();

  // Maintenance on the writer; a failure is only a debug log line.
  void CheckpointPassive();
  void Optimize();

  // ---- Connections (for the stores of this package) ----
  // The writer, exclusively; hold the lease for a whole transaction and run
  // every statement of it on this connection.
  Result<Lease> writer();
  // A read-pool connection (the writer for a read-only handle).
  Result<Lease> reader();
  bool ReadOnly() const { return ro_handle_; }

  // ---- Result cache ----
  // SQLite's data version seen from one dedicated read connection; 0 when
  // unreadable (the cache is then bypassed).
  int64_t currentDataVersion();
  ResultCache& rcache() { return *rcache_; }

  // ---- Waveform cache ----
  // The cached envelope when its hash and bucket count match; nullopt on a
  // miss or any read failure. Metadata and blobs come from one snapshot.
  std::optional<CachedWaveform> GetWaveform(int64_t sample_id, const std::string& cache_hash, int buckets);
  // Inserts or overwrites the sample's row (a missing sample fails the
  // foreign key).
  Result<void> PutWaveform(int64_t sample_id, const std::string& cache_hash, const CachedWaveform& w);
  // The stored mono envelope whatever its key; found when max holds values.
  struct Peaks {
    std::vector<float> Min, Max;
    bool Found = false;
  };
  Peaks DragWaveformPeaks(int64_t sample_id);
  struct HashByPath {
    int64_t ID = 0;
    std::string Hash;
    bool Found = false;
  };
  HashByPath SampleHashByPath(const std::string& path);

  // ---- Media allow-list ----
  // What the media endpoint may serve. Allowed: the path, cleaned and with
  // links resolved, equals or lies inside a media root (extra roots, sample
  // folders, track folders), or the cleaned or resolved path is exactly a
  // known sample's or track's path. Refused when empty and on any failure.
  // The caller serves the cleaned path, never the raw text.
  bool IsAllowedPath(const std::string& path);
  // Adds a media root for the life of the process (empty ignored, no
  // duplicates).
  void AddAllowedRoot(const std::string& folder);
  // The media roots: extra roots first, then the cleaned sample and track
  // folder paths, distinct. Empty (and not kept) when the query fails.
  std::vector<std::string> watchedRoots();
  void invalidateRootsCache();

  // ---- Sample folders and samples ----
  Result<int64_t> UpsertFolder(const std::string& path);
  Result<std::shared_ptr<const std::vector<Folder>>> ListFolders();
  Result<void> SetFolderColor(int64_t folder_id, const std::string& color);
  Result<void> RemoveFolder(int64_t folder_id);
  Result<std::map<std::string, ExistingSample>> ExistingSamples(int64_t folder_id);
  Result<void> UpsertSample(Sample& s);
  // Inserts or updates by path in one transaction and writes each record's
  // ID. All or nothing: on failure no record of the batch is stored and
  // every ID is put back to its value before the call (0 for a new record),
  // since SQLite gives the rolled-back row ids out again.
  Result<void> UpsertSamples(std::span<Sample> samples);
  // Deletes in one transaction; only after the commit are the ids dropped
  // from the embedding index.
  Result<void> DeleteSamples(std::span<const int64_t> ids);
  Result<int> BackfillPathSegments();
  Result<int64_t> CountSamples();
  Result<void> SetFavorite(int64_t sample_id, bool favorite);
  Result<void> SetMemo(int64_t sample_id, const std::string& memo);
  Result<void> SetSampleMetadata(int64_t sample_id, const SampleMetadata& m);

  // ---- Embedding indexes ----
  EmbIndex& emb() { return emb_; }
  EmbIndex& embTracks() { return emb_tracks_; }
  // Loads the index from `table` when it is not current.
  Result<void> ensureIndex(EmbIndex& index, const char* table);
  Result<std::vector<scored>> searchEmbIndex(std::span<const float> query, int32_t version, int64_t excluded,
                                             const std::unordered_set<int64_t>* allowed,
                                             const std::unordered_set<int64_t>* denied, int k,
                                             std::span<const double> weights);
  Result<std::vector<scored>> searchTrackEmbIndex(std::span<const float> query, int32_t version,
                                                  int64_t excluded, const std::unordered_set<int64_t>* allowed,
                                                  const std::unordered_set<int64_t>* denied, int k,
                                                  std::span<const double> weights);
  void markEmbeddingsDirty() { emb_.markIdxDirty(); }
  void markTrackEmbeddingsDirty() { emb_tracks_.markIdxDirty(); }
  void embUpsert(int64_t id, std::span<const float> v) { emb_.idxUpsert(id, v, embeddingVersionFor(v)); }
  void embTrackUpsert(int64_t id, std::span<const float> v) {
    emb_tracks_.idxUpsert(id, v, embeddingVersionFor(v));
  }
  void embSetVersion(int64_t id, int32_t version) { emb_.idxSetVersion(id, version); }
  void embTrackSetVersion(int64_t id, int32_t version) { emb_tracks_.idxSetVersion(id, version); }
  void embRemove(std::span<const int64_t> ids) { emb_.idxRemove(ids); }
  void embTrackRemove(std::span<const int64_t> ids) { emb_tracks_.idxRemove(ids); }

  // ---- Tag-id caches (filled by the tag stores) ----
  std::mutex tagIDMu, trackTagIDMu, midiTagIDMu;
  std::map<std::string, int64_t> tagIDCache, trackTagIDCache, midiTagIDCache;

 private:
  friend Result<std::unique_ptr<DB>> Open(const std::string& path);
  friend Result<std::unique_ptr<DB>> OpenReadOnly(const std::string& path);
  DB() = default;
  Result<void> migrate();
  Pool& writerPool() { return sql_ ? *sql_ : *ro_; }

  struct Roots {
    std::vector<std::string> cleaned;   // as watchedRoots returns them
    std::vector<std::string> resolved;  // the same with links resolved
  };
  std::shared_ptr<const Roots> roots();

  std::string path_;
  bool ro_handle_ = false;
  std::unique_ptr<Pool> sql_;  // the writer (one connection); null when read-only
  std::unique_ptr<Pool> ro_;   // the read pool

  std::mutex dv_mu_;
  Conn dv_conn_;  // the data-version connection, not the writer
  std::function<Result<Conn>()> open_reader_;

  mt::RWMutex rootsMu_;
  std::shared_ptr<const Roots> rootsCache_;
  bool rootsValid_ = false;
  std::vector<std::string> extraRoots_;

  EmbIndex emb_;
  EmbIndex emb_tracks_;
  std::unique_ptr<ResultCache> rcache_;

  std::mutex close_mu_;
  bool closed_ = false;
};

// Spaces passive checkpoints of one long run at least 30 seconds apart. Not
// safe for concurrent use; owned by the run. The first call starts the clock.
class Checkpointer {
 public:
  using Clock = std::chrono::steady_clock;
  void Maybe(DB& db) {
    if (Due(Clock::now())) db.CheckpointPassive();
  }
  // Whether a checkpoint is due at `now`; records the time when it is, and
  // at the first call.
  bool Due(Clock::time_point now);

 private:
  Clock::time_point last_{};
  bool started_ = false;
};

}  // namespace mt::db
