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
#include "services/db/explore.h"
#include "services/db/facets.h"
#include "services/db/path_tree.h"
#include "services/db/pool.h"
#include "services/db/result_cache.h"
#include "services/db/sample_filter.h"
#include "services/db/similarity.h"
#include "services/db/samples.h"
#include "services/db/sqlite.h"
#include "services/db/tags.h"
#include "services/db/track_filter.h"
#include "services/db/tracks.h"
#include "services/db/waveform.h"
#include "services/db/work_queues.h"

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

  // ---- Sample queries (the read pool; never cached) ----
  // One page by the filter's sort, tags attached; empty page = empty list.
  Result<std::vector<Sample>> ListSamples(const SampleFilter& f);
  // Every matching id, no paging, no order.
  Result<std::vector<int64_t>> ListSampleIDs(const SampleFilter& f);
  // The sample with tags; an empty optional when no such id.
  Result<std::optional<Sample>> GetSample(int64_t id);
  // Appends each listed sample's tag names in ascending byte order.
  Result<void> attachTags(std::vector<Sample>& samples);

  // ---- Folder-path tree (the read pool) ----
  // The tree of the whole library (folder id 0) or of one watched folder,
  // cached per folder id under "pathTree"; top-level nodes sorted.
  Result<std::shared_ptr<const std::vector<PathNode>>> PathTree();
  Result<std::shared_ptr<const std::vector<PathNode>>> PathTreeForFolder(int64_t folder_id);
  Result<std::shared_ptr<const std::vector<PathNode>>> pathTree(int64_t folder_id);
  Result<std::vector<PathNode>> pathTreeUncached(int64_t folder_id);
  // Every folder name, most samples first.
  Result<std::vector<std::string>> PathSegmentNames();
  // Folder names containing `query` literally (trimmed; empty lists all),
  // limit 40 below 1 and 500 at most.
  Result<std::vector<PathSegment>> SearchPathSegments(std::string_view query, int limit);
  Result<int64_t> CountPathSegments();

  // ---- Facets and filter statistics (the read pool; cached) ----
  // Fails only when the key query fails.
  Result<std::shared_ptr<const Facets>> GetFacets();
  Result<Facets> getFacets();
  // Never fails: counts degrade to zero.
  std::shared_ptr<const FilterStats> GetFilterStats(const SampleFilter& f);
  FilterStats getFilterStats(const SampleFilter& f);

  // ---- Explore maps and library statistics ----
  // The map of the filter's analysed samples with a vector, cached under
  // "explore" with the filter and the limit as given. Fails when the points
  // or their categories cannot be read; the total, key wheel and
  // correlations degrade to zero or empty instead.
  Result<std::shared_ptr<const ExploreData>> GetExploreData(const SampleFilter& f, int limit);
  Result<ExploreData> getExploreData(const SampleFilter& f, int limit);
  // Up to `limit` points (8000 outside 1..50000) in id order, positioned
  // and labelled with their categories.
  Result<std::vector<ExplorePoint>> GetExplorePoints(const SampleFilter& f, int limit);
  Result<void> resolveCategories(std::vector<ExplorePoint>& points);
  std::vector<KeyWheelSlice> keyWheel(const Where& w);
  std::vector<FeatureCorrelation> featureCorrelations(const Where& w);
  // Cached under "libStats"; never fails, a failing part is 0 or empty.
  std::shared_ptr<const LibraryStats> GetLibraryStats();
  LibraryStats getLibraryStats();
  // Rows of (label, count) of `sql` on the read pool, in row order; a
  // failed query gives an empty list, an unreadable row is skipped.
  std::vector<Bucket> groupCounts(std::string_view sql, const std::vector<SqlValue>& args = {});

  // ---- Tags ----
  Result<int64_t> UpsertTag(const std::string& name, const std::string& group, const std::string& source);
  Result<void> TagSample(int64_t sample_id, int64_t tag_id, double confidence, const std::string& source);
  Result<void> TagSampleByName(int64_t sample_id, const std::string& name, const std::string& group,
                               double confidence, const std::string& source);
  // One transaction: each sample's "ai" assignments replaced by its
  // proposals and its tagging stamp set. All or nothing; created tag ids
  // reach tagIDCache only after the commit.
  Result<void> ApplyAITagsBatch(std::span<const AITagResult> results);
  Result<void> UntagSample(int64_t sample_id, int64_t tag_id);
  Result<void> ClearAITags(int64_t sample_id);
  // Every tag with its sample count (cached under "listTags").
  Result<std::shared_ptr<const std::vector<Tag>>> ListTags();
  // Every tag, counting only the samples of the filter (its tag criteria
  // and paging ignored).
  Result<std::vector<Tag>> ListTagsFiltered(const SampleFilter& f);
  Result<std::vector<TagNode>> ListTagTree();
  Result<std::vector<TagNode>> ListTagTreeFiltered(const SampleFilter& f);
  Result<int64_t> CreateTag(const std::string& name, const std::string& group, const std::string& source,
                            const std::string& color, const std::string& kind, std::optional<int64_t> parent_id);
  Result<void> SetTagColor(int64_t tag_id, const std::string& color);
  // Refuses (kTagCycle) a parent that is the tag itself or lies below it.
  Result<void> MoveTag(int64_t tag_id, std::optional<int64_t> parent_id);
  // Restores every taxonomy tag's colour, kind, label and nesting.
  Result<void> SeedAutoTagTree();
  // Folds tags without a group, or of the former group "ai", into the
  // taxonomy tag their name names, else into the group "descriptive".
  Result<int> MigrateLegacyTags();
  Result<std::shared_ptr<const TagStats>> GetTagStats();
  Result<void> MarkAITagged(int64_t sample_id);
  // Analysed samples not yet tagged, ascending id (200 when limit <= 0).
  Result<std::vector<Sample>> PendingAITag(int limit);
  Result<int64_t> CountPendingAITag();

  // ---- Work queues (pages and counts on the read pool; each batch writer
  // is one transaction, all or nothing, and updates the embedding index
  // only after its commit). A limit of 0 or less means the default page:
  // 500 (analysis, embedding), 5000 (name enrichment), 1000 (bitrate).
  Result<PendingPage> PendingAnalysis(int limit);
  Result<int64_t> CountPendingAnalysis();
  Result<void> SaveAnalysis(int64_t id, const AnalysisResult& r);
  Result<void> SaveAnalysisBatch(std::span<const AnalysisSave> batch);
  Result<PendingPage> PendingEmbedding(int limit);
  Result<int64_t> CountPendingEmbedding();
  Result<void> SaveEmbedding(int64_t id, std::span<const float> vec);
  Result<void> SaveEmbeddingBatch(std::span<const EmbeddingSave> batch);
  // Takes the sample out of the embedding queue, its stored vector unchanged.
  Result<void> MarkEmbeddingCurrent(int64_t id);
  // Ordered by folder-relative path (rows without one first), then id.
  Result<std::vector<EnrichTarget>> PendingEnrichment(int limit);
  Result<int64_t> CountPendingEnrichment();
  Result<void> SaveNameEnrichmentBatch(std::span<const NameEnrichment> batch);
  Result<PendingPage> PendingBitrateBackfill(int limit);
  Result<int64_t> CountPendingBitrateBackfill();
  Result<void> SaveBitrateBackfillBatch(std::span<const BitrateBackfill> batch);

  // ---- Similarity and duplicates (the read pool) ----
  Result<std::vector<SimilarResult>> Similar(int64_t id, int k);
  // Neighbours of the sample's stored vector among vectors of its version,
  // itself excluded; no vector gives an empty list, no sample kNoRows.
  Result<std::vector<SimilarResult>> SimilarWeighted(int64_t id, const SimilarOpts& opts);
  Result<std::vector<SimilarResult>> SimilarToVector(std::span<const float> vec, const SimilarOpts& opts);
  Result<std::vector<SimilarResult>> SimilarToVectorInIDs(std::span<const float> vec, std::span<const int64_t> ids,
                                                          const SimilarOpts& opts);
  // Current vectors by id; ids without one are absent.
  Result<std::map<int64_t, std::vector<float>>> SampleEmbeddings(std::span<const int64_t> ids);
  // The paths in the given order (repeats kept, unknown ids skipped).
  Result<std::vector<std::string>> PathsByIDs(std::span<const int64_t> ids);
  // Samples sharing a content hash, groups by hash, samples by path.
  Result<std::vector<DuplicateGroup>> FindDuplicates();
  Result<std::vector<SimilarResult>> similarToVector(std::span<const float> vec, int32_t version, int64_t excluded,
                                                     const std::unordered_set<int64_t>* allowed,
                                                     const SimilarOpts& opts);
  // The samples of `ids` (no folder path, sources, favourite, memo or text
  // metadata), tags attached when that step succeeds; database order.
  Result<std::vector<Sample>> samplesByIDs(std::span<const int64_t> ids);

  // ---- Track and MIDI paths (the read pool) ----
  // As PathsByIDs, over tracks and MIDI files.
  Result<std::vector<std::string>> TrackPathsByIDs(std::span<const int64_t> ids);
  Result<std::vector<std::string>> MidiPathsByIDs(std::span<const int64_t> ids);
  // ---- Track queries (the read pool) ----
  // Every matching track id, no paging, no order.
  Result<std::vector<int64_t>> ListTrackIDs(const TrackFilter& f);
  // The rows of those ids with their tags, in database order; ids without a
  // row are missing. One bound value per id.
  Result<std::vector<Track>> tracksByIDs(std::span<const int64_t> ids);
  // Appends each track's tag names in ascending byte order.
  Result<void> attachTrackTags(std::vector<Track>& tracks);
  // Nearest current-version tracks among `ids`; an empty vector or id list
  // gives an empty list without searching.
  Result<std::vector<SimilarTrackResult>> SimilarTracksToVectorInIDs(std::span<const float> vec,
                                                                     std::span<const int64_t> ids,
                                                                     const SimilarOpts& opts);
  // The common core: tracks of `version`, `excluded` skipped (-1 for none),
  // searched in `allowed` and outside `denied` when given; hits whose track
  // is gone by the time it is loaded are left out.
  Result<std::vector<SimilarTrackResult>> similarTracksToVector(std::span<const float> vec, int32_t version,
                                                                int64_t excluded,
                                                                const std::unordered_set<int64_t>* allowed,
                                                                const std::unordered_set<int64_t>* denied,
                                                                const SimilarOpts& opts);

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
  // The stored paths of `table` (a name of our own, never outside text) in
  // the order of `ids`; each distinct id bound once.
  Result<std::vector<std::string>> pathsByIDs(const char* table, std::span<const int64_t> ids);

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
