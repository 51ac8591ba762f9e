// The sample library service: the one object the user interface binds for
// everything about samples. This file holds the service record with its
// locks, its construction and wiring, the run shape of its long jobs and
// the resume of pending work; the folders, the scan, the names, the bitrate
// backfill and the other tools' folders are methods of the same Service,
// each in a file of its own.
//
// Life cycle: the start-up code builds one Service with NewService over the
// library database, hands it its collaborators through the setters
// (SetTagger, SetConfig, SetEmitter, SetDialogs), starts ResumePending on a
// thread of its own and binds its methods. Events emitted before SetEmitter
// are dropped. In the program the service lives until the process ends;
// destroying it cancels every run and waits for its background tasks.
//
// Concurrency: every method may run on any thread, at the same time as any
// other and as the service's background tasks. Each lock guards only the
// fields named beside it and is never held across file, database or
// emitter calls, nor while another lock of the service is held.
//
// Long jobs (the scan loop, the analysis run and the embedding recompute,
// the tagging run) are single-flight: a running flag and a cancel function
// under a lock of their own. A second scan request is queued behind the
// running loop; a second start of the other runs does nothing. Start calls
// return at once; the job runs on a task of its own with a fresh token.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/private_dir.h"
#include "base/rwmutex.h"
#include "services/db/db.h"
#include "services/emitter.h"
#include "services/fileaccess/access.h"
#include "services/library/ai_select.h"
#include "services/library/drag_out.h"
#include "services/library/match_track.h"
#include "services/library/other_tools.h"
#include "services/library/progress.h"
#include "services/library/run_shape.h"

namespace mt::ai {
class Tagger;
}
namespace mt::config {
class Store;
}

namespace mt::library {

using Emitter = services::Emitter;

struct AnalysisEngine;  // analysis_engine.h

// What the folder and file pickers are asked for.
struct DialogRequest {
  std::string title;
  std::string start_dir;  // the home folder, empty when unknown
  bool can_create_folders = true;
  bool resolve_aliases = false;
};

// The window shell's pickers and clipboard, handed over by the start-up
// code once the window application exists. A picker answers "" (or an
// empty list) when the user cancelled.
struct Dialogs {
  std::function<Result<std::string>(const DialogRequest&)> pick_folder;
  std::function<Result<std::vector<std::string>>(const DialogRequest&)> pick_folders;
  std::function<Result<std::string>(const DialogRequest&)> pick_file;
  std::function<Result<void>(std::string_view text)> set_clipboard;
};

inline constexpr std::string_view kShellNotInitialised =
    "application not initialised: the window shell has not started";
inline constexpr std::string_view kNoImportableFolders = "no importable folders in dropped paths";
inline constexpr std::string_view kFolderNotPicked = "sample folder has not been selected through the folder picker";

// Folder id to folder path: the unit of work of the scan loop and its queue.
using FolderSet = std::map<int64_t, std::string>;

// The bodies of the analysis run, the embedding recompute and the tagging
// run, each called on its job's task with the job's token; the run shape
// around them (flag, cancel, task) belongs to the Service. A new Service has
// the real runs; a job with an empty body ends at once. The tagging body
// gets the tagger read when the run was started.
struct RunBodies {
  std::function<void(const Context&)> analyze;
  std::function<void(const Context&)> embed;
  std::function<void(const Context&, ai::Tagger&)> tag;
};

class Service {
 public:
  // `store` may be null (nothing is touched; every database operation
  // fails); `access` may be null (every path allowed, nothing remembered).
  // Both must outlive the service.
  Service(db::DB* store, fileaccess::Access* access);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // ---- Wiring (not bound) ----
  // An empty emitter is ignored and the previous one stays.
  void SetEmitter(Emitter emit);
  void SetConfig(config::Store* cfg);
  void SetTagger(ai::Tagger* tagger);
  void SetDialogs(Dialogs dialogs);
  // Starts the pending background work: the name enrichment to its end on
  // the calling thread, then the analysis run when samples wait for it,
  // else the tagging run, else the embedding recompute and the bitrate
  // backfill. A failed count counts as nothing pending.
  void ResumePending();

  // ---- Bound: service ----
  std::string Ping() { return "marrowtide: ok"; }

  // ---- Bound: pickers, reveal, clipboard (folders.cpp) ----
  Result<std::string> PickFolder();
  Result<std::vector<std::string>> PickFolders();
  Result<std::string> PickFile();
  Result<void> RevealInFinder(const std::string& path);
  Result<void> CopyPath(const std::string& path);

  // ---- Bound: folders and the scan queue (folders.cpp, scan_queue.cpp) ----
  // Stores the cleaned folder path (or finds it) and starts its scan.
  Result<int64_t> AddFolder(const std::string& path);
  // Stores the folders that dropped paths denote (an audio file stands for
  // its folder) and starts their scan; the ids in the order stored.
  Result<std::vector<int64_t>> ImportPaths(const std::vector<std::string>& paths);
  Result<std::vector<db::Folder>> ListFolders();
  Result<void> RemoveFolder(int64_t folder_id);
  Result<void> SetFolderColor(int64_t folder_id, const std::string& color);
  Result<void> RescanAll();
  Result<void> RescanFolder(int64_t folder_id);
  void CancelScan();
  bool IsScanning();

  // ---- Bound: names (names.cpp) ----
  // Key and tempo from file and folder names for every sample whose
  // provenance is still absent, in batches of 5,000, on the caller's
  // thread.
  Result<void> EnrichPending();
  Result<int64_t> CountPendingEnrichment();

  // ---- Bitrate backfill (bitrate.cpp) ----
  // Probes the headers of analysed samples without a bitrate, 512 at a
  // time, until none is left; failures are only logged. No running flag:
  // two calls may run side by side and write the same values.
  void BackfillBitrates();

  // ---- Bound: other tools' folders (other_tools.cpp) ----
  Result<std::vector<ThirdPartyLibrary>> DetectThirdPartyLibraries();

  // ---- Bound: sample queries (queries.cpp) ----
  // Each passes straight to the database operation of (nearly) the same
  // name and returns its result and failure unchanged. Parent ids of 0 or
  // less mean none (top level).
  Result<std::vector<db::Sample>> ListSamples(const db::SampleFilter& f);
  // An id without a row gives an empty sample and no failure.
  Result<db::Sample> GetSample(int64_t id);
  Result<int64_t> CountSamples();
  Result<db::Facets> GetFacets();
  Result<std::vector<db::PathNode>> GetPathTree();
  Result<std::vector<db::PathNode>> GetPathTreeForFolder(int64_t folder_id);
  Result<std::vector<std::string>> GetPathSegments();
  Result<db::TagStats> GetTagStats();
  Result<db::FilterStats> GetFilterStats(const db::SampleFilter& f);
  // SimilarWeighted with k and equal group weights.
  Result<std::vector<db::SimilarResult>> Similar(int64_t id, int k);
  Result<std::vector<db::SimilarResult>> SimilarWeighted(int64_t id, const db::SimilarOpts& opts);
  Result<void> SetFavorite(int64_t id, bool favorite);
  Result<void> SetMemo(int64_t id, const std::string& memo);
  Result<std::vector<db::TagNode>> ListTagTree();
  Result<std::vector<db::TagNode>> ListTagTreeFiltered(const db::SampleFilter& f);
  Result<int64_t> CreateTag(const std::string& name, const std::string& group, const std::string& source,
                            const std::string& color, const std::string& kind, int64_t parent_id);
  Result<void> SetTagColor(int64_t tag_id, const std::string& color);
  Result<void> MoveTag(int64_t tag_id, int64_t parent_id);

  // ---- Bound: duplicates (duplicates.cpp) ----
  // The database's groups of equal content hash, each split into sets of
  // files whose whole contents are identical (the hash covers only the
  // first MiB); sets of one are dropped, files that cannot be read are left
  // out and logged.
  Result<std::vector<db::DuplicateGroup>> FindDuplicates();

  // ---- Bound: searches from an outside file (similar_file.cpp, match_track.cpp) ----
  // Both analyse the whole file on the caller's thread and touch no state
  // of the service but the tagger. An empty path fails with "empty path"
  // before any analysis.
  // The library samples nearest to the file.
  Result<std::vector<db::SimilarResult>> SimilarToFile(const std::string& path, const db::SimilarOpts& opts);
  // The file's analysis (and the tagger's tags, when one is set) with the
  // samples, or with target "tracks" the tracks, nearest to it among those
  // that pass the chosen key, tempo and category filters. Without an
  // embedding only the analysis comes back.
  Result<MatchResult> MatchTrack(const std::string& path, const MatchOpts& opts);
  // ---- Bound: explore maps and library statistics (explore.cpp) ----
  // The database's explore map of the filter's samples (at most
  // `max_points`) and its library statistics, both from its result cache.
  Result<db::ExploreData> GetExploreData(const db::SampleFilter& filter, int max_points);
  Result<db::LibraryStats> GetLibraryStats();

  // ---- Background runs (run shape; bodies in RunBodies) ----
  Result<void> AnalyzePending();
  Result<void> RecomputeEmbeddings();
  Result<void> TagPending();
  void CancelAnalysis();
  void CancelTagging();
  bool IsAnalyzing();
  bool IsRecomputingEmbeddings() { return IsAnalyzing(); }
  bool IsTagging();

  // The run bodies; replaced whole (tests plug fakes in here).
  void SetRunBodies(RunBodies bodies);

  // ---- Drag-out (drag_out.cpp, drag_image.cpp) ----
  // Set once the main window exists; until then the drags do nothing. An
  // empty cache folder means a private folder in the temporary folder.
  void SetDragArmer(DragArmer armer);
  void SetDragDisarmer(DragDisarmer disarmer);
  void SetThumbnailCacheDir(const std::string& dir);
  // Bound. `source` is "samples", "tracks" or "midi", `ids` row ids of that
  // library. Resolves the files and, for samples, makes the drag image, so
  // that PrepareDragOut finds it ready; never arms, never fails.
  Result<void> PrefetchDragOut(const std::string& source, const std::vector<int64_t>& ids);
  // Bound. Arms the shell's drag of the dragged files that exist on disk,
  // with the first sample's waveform as picture (none for tracks and MIDI
  // files, nor when the picture fails). Without an arm hook it succeeds and
  // does nothing. Fails with kNoDragFiles, "invalid drag source %q",
  // "resolve drag paths: %w" or kDragFilesMissing.
  Result<void> PrepareDragOut(const std::string& source, const std::vector<int64_t>& ids);
  // Bound. Disarms the shell's drag when a disarm hook is set.
  void CancelDragOut();

  // ---- Bound: selection in plain words (ai_select.cpp) ----
  // Plans a sample filter from the request (the tagger's planner when a
  // provider is usable, else keywords), then queries it, relaxing it in up
  // to three stages until one finds samples. Fails only when a stage's
  // query fails; without a database the answer holds only the request.
  Result<AISelectResult> AISelectSamples(const std::string& request, const AISelectOptions& options);
  // ---- Bound: analysis, embeddings and tags (analysis_run.cpp,
  // embedding_run.cpp, tagging_run.cpp) ----
  Result<int64_t> CountPendingAnalysis();
  Result<int64_t> CountPendingEmbedding();
  Result<int64_t> CountPendingAITag();
  Result<std::vector<db::Tag>> ListTags();
  // Links the tag of that name (no group; created when missing) by hand:
  // source "manual", confidence 1.
  Result<void> AddTag(int64_t sample_id, const std::string& name);
  Result<void> RemoveTag(int64_t sample_id, int64_t tag_id);

  // What the analysis runs call of the analysis engine (analysis_engine.h);
  // tests replace it. Takes effect at the next file.
  void SetAnalysisEngine(AnalysisEngine engine);

 private:
  friend struct ServiceTestAccess;

  // The current emitter, read under mu_; call it without any lock.
  Emitter emitter();
  config::Store* config();
  ai::Tagger* tagger();
  RunBodies runBodies();
  template <class P>
  void emitRecord(std::string_view name, const P& record);
  void emitEmpty(std::string_view name);

  // The scan queue: starts the scan loop with `set` or queues it.
  void startScan(FolderSet set);
  void scanLoop(Context ctx, FolderSet set);
  // One folder's scan (scan.cpp).
  Result<void> scanFolder(const Context& ctx, int64_t folder_id, const std::string& folder_path);
  Result<std::string> pickOne(bool folder);

  // Drag-out: the hooks and the cache folder, each read under drag.mu; the
  // fallback folder keeps its own lock.
  struct dragOut {
    mt::RWMutex mu;
    DragArmer armer;
    DragDisarmer disarmer;
    std::string cacheDir;
    files::PrivateTempDir fallbackDir{"marrowtide-dragthumbs"};  // when cacheDir is empty
  };
  struct dragPaths {
    std::vector<std::string> paths;  // existing files, in the order of the ids
    int64_t sampleID = 0;            // whose waveform pictures the drag
  };
  DragArmer dragArmer();
  DragDisarmer dragDisarmer();
  std::string thumbnailCacheDir();
  Result<dragPaths> resolveDragPaths(const std::string& source, const std::vector<int64_t>& ids);
  Result<std::string> dragImageDir();
  Result<std::string> dragThumbnail(int64_t sample_id, const std::string& path);
  ai::Vocabulary buildVocabulary();
  // The background runs (analysis_run.cpp, embedding_run.cpp,
  // tagging_run.cpp). A page whose results cannot be stored ends its run.
  void runAnalysis(const Context& ctx);
  void runRecomputeEmbeddings(const Context& ctx);
  void runTagging(const Context& ctx, ai::Tagger& tagger);
  std::shared_ptr<const AnalysisEngine> analysisEngine();
  int64_t analysisWorkers();
  int64_t tagWorkers();
  int64_t tagBatchSize();

  db::DB* store_;
  fileaccess::Access* access_;

  mt::RWMutex mu_;  // guards emit_, cfg_, tagger_, dialogs_, bodies_, engine_
  Emitter emit_;
  config::Store* cfg_ = nullptr;
  ai::Tagger* tagger_ = nullptr;
  Dialogs dialogs_;
  RunBodies bodies_;
  std::shared_ptr<const AnalysisEngine> engine_;

  std::mutex scanMu_;  // guards scanning_, cancel_, pending_
  bool scanning_ = false;
  CancelFunc cancel_;
  std::optional<FolderSet> pending_;

  dragOut drag;

  JobSlot analyze_;  // the analysis run and the embedding recompute
  JobSlot tag_;

  TaskGroup tasks_;  // last: waited for before the fields above go
};

std::unique_ptr<Service> NewService(db::DB* store, fileaccess::Access* access = nullptr);

}  // namespace mt::library
