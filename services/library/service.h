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
#include "base/rwmutex.h"
#include "services/db/db.h"
#include "services/emitter.h"
#include "services/fileaccess/access.h"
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
// around them (flag, cancel, task) belongs to the Service. Each is empty
// until its run is built, and a job with an empty body ends at once.
struct RunBodies {
  std::function<void(const Context&)> analyze;
  std::function<void(const Context&)> embed;
  std::function<void(const Context&)> tag;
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

  db::DB* store_;
  fileaccess::Access* access_;

  mt::RWMutex mu_;  // guards emit_, cfg_, tagger_, dialogs_, bodies_
  Emitter emit_;
  config::Store* cfg_ = nullptr;
  ai::Tagger* tagger_ = nullptr;
  Dialogs dialogs_;
  RunBodies bodies_;

  std::mutex scanMu_;  // guards scanning_, cancel_, pending_
  bool scanning_ = false;
  CancelFunc cancel_;
  std::optional<FolderSet> pending_;

  JobSlot analyze_;  // the analysis run and the embedding recompute
  JobSlot tag_;

  TaskGroup tasks_;  // last: waited for before the fields above go
};

std::unique_ptr<Service> NewService(db::DB* store, fileaccess::Access* access = nullptr);

}  // namespace mt::library
