// One folder's scan: the walk feeds eight hashing workers through a
// hand-over, one writer stores new and changed files in batches of 500, a
// ticker reports every 250 ms, and after a complete walk the rows of
// vanished files go.
#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/db/samples.h"
#include "services/hashutil/hash.h"
#include "services/library/service.h"
#include "services/library/walk.h"

namespace mt::library {
namespace {

// Eight hashers take files in parallel. Because the hand-over has capacity 0, the walk blocks
// until one of them is free.
constexpr int kHashWorkers = 8;
// 500 is both the writer's batch size and the capacity of its queue, so at most 500 hashed jobs
// wait while a batch is flushed.
constexpr size_t kBatchSize = 500;
constexpr std::chrono::milliseconds kScanTick{250};

struct Candidate {
  std::string path, name, ext, rel_dir;
  int64_t size = 0, mtime = 0;
};

// had says whether the path already had a stored row. It decides whether a stored job counts as
// updated or added.
struct UpsertJob {
  db::Sample sample;
  bool had = false;
};

// These counters are atomic because the walk, the hashers, the writer and the ticker touch them at
// once. Without a cancel, each found file adds exactly one to processed.
struct Counters {
  std::atomic<int64_t> found{0}, processed{0}, added{0}, updated{0}, skipped{0};
};

}  // namespace

Result<void> Service::scanFolder(const Context& ctx, int64_t folder_id, const std::string& folder_path) {
  // Stored folder paths are cleaned; the walk's paths are built from the
  // same cleaned text, so a rescan meets every stored row by its path.
  const std::string root = paths::Clean(folder_path);
  ScanProgress rec;
  rec.FolderID = folder_id;
  rec.Path = folder_path;
  rec.Phase = std::string(kPhaseWalking);
  emitRecord(kScanProgress, rec);
  log::Debugf("[scan] scanning folder id=%d root=%q", folder_id, root);

  // The walking record has already gone out by the time a missing store is reported.
  if (store_ == nullptr) return Fail("no library database");
  auto existing_r = store_->ExistingSamples(folder_id);
  if (!existing_r) {
    log::Debugf("[scan] ExistingSamples failed id=%d root=%q: %v", folder_id, root, existing_r.error());
    return Fail(existing_r.error());
  }
  // Stored rows of this folder, keyed by path. After this line they are only read, so the walk and
  // the hashers share them without a lock.
  const std::map<std::string, db::ExistingSample> existing = std::move(*existing_r);

  rec.Phase = std::string(kPhaseHashing);
  emitRecord(kScanProgress, rec);

  Counters n;
  // With capacity 0, a Send from the walk returns only once a hasher is waiting in Recv.
  Chan<Candidate> handoff(ctx, 0);
  // Because of drain on cancel, jobs already queued still reach the writer and are stored after a
  // cancel.
  Chan<UpsertJob> writes(ctx, kBatchSize, /*drain_on_cancel=*/true);

  std::thread writer([&] {
    std::vector<UpsertJob> batch;
    db::Checkpointer checkpoints;
    auto flush = [&] {
      if (batch.empty()) return;
      std::vector<db::Sample> samples;
      samples.reserve(batch.size());
      for (auto& j : batch) samples.push_back(std::move(j.sample));
      if (auto r = store_->UpsertSamples(samples); r) {
        // Added and updated grow only on a successful upsert. A failed batch is logged and still
        // counted as processed.
        for (const auto& j : batch) (j.had ? n.updated : n.added).fetch_add(1);
      } else {
        log::Debugf("[scan] UpsertSamples failed (batch of %d) folder id=%d: %v", static_cast<int64_t>(batch.size()),
                    folder_id, r.error());
      }
      n.processed.fetch_add(static_cast<int64_t>(batch.size()));
      batch.clear();
      checkpoints.Maybe(*store_);
    };
    while (auto job = writes.Recv()) {
      batch.push_back(std::move(*job));
      if (batch.size() >= kBatchSize) flush();
    }
    // The last flush stores the partial batch left when the queue closes or the run is cancelled.
    flush();
  });

  std::vector<std::thread> hashers;
  for (int i = 0; i < kHashWorkers; ++i) {
    hashers.emplace_back([&] {
      while (auto c = handoff.Recv()) {
        // After a cancel, a worker quits before hashing, so files it received stay unprocessed.
        if (ctx.Done()) return;
        auto it = existing.find(c->path);
        const bool had = it != existing.end();  // unchanged files never get here
        auto hash = hashutil::HashFile(c->path, c->size);
        if (!hash) {
          log::Debugf("[scan] hashFile failed, skipping path=%q size=%d: %v", c->path, c->size, hash.error());
          n.processed.fetch_add(1);
          continue;
        }
        UpsertJob job;
        job.had = had;
        job.sample.Path = std::move(c->path);
        job.sample.FolderID = folder_id;
        job.sample.Name = std::move(c->name);
        job.sample.Ext = std::move(c->ext);
        job.sample.Size = c->size;
        job.sample.MTime = c->mtime;
        job.sample.Hash = std::move(*hash);
        job.sample.RelPath = std::move(c->rel_dir);
        // writes closes only after every hasher has joined, so a refused Send here means a cancel
        // and the worker quits.
        if (!writes.Send(std::move(job))) return;
      }
    });
  }

  // Current and Removed keep their defaults in snapshots. Removed is set only on the final record.
  auto snapshot = [&](std::string_view phase) {
    ScanProgress p;
    p.FolderID = folder_id;
    p.Path = folder_path;
    p.Phase = std::string(phase);
    p.Found = n.found.load();
    p.Processed = n.processed.load();
    p.Added = n.added.load();
    p.Updated = n.updated.load();
    p.Skipped = n.skipped.load();
    return p;
  };
  Ticker ticker(ctx, kScanTick, [&] { emitRecord(kScanProgress, snapshot(kPhaseHashing)); });

  // seen collects every path found, skipped or handed over. Only the walk's thread writes it, and
  // it is read after the walk returns.
  std::unordered_set<std::string> seen;
  WalkHooks hooks;
  hooks.stopped = [&] { return ctx.Done(); };
  hooks.want = [](std::string_view name) { return IsAudioPath(name); };
  hooks.skipped = [&](std::string_view what, const std::string& path, const Error& err) {
    if (what == "walk error") {
      log::Debugf("[scan] walk error, skipping path=%q: %v", path, err);
    } else {
      log::Debugf("[scan] dirent.Info failed, skipping path=%q: %v", path, err);
    }
  };
  hooks.file = [&](WalkFile&& f) {
    Candidate c;
    c.ext = strings::ToLowerASCII(paths::Ext(f.name));
    c.path = std::move(f.path);
    c.name = std::move(f.name);
    c.rel_dir = std::move(f.rel_dir);
    c.size = f.size;
    c.mtime = f.mtime;
    n.found.fetch_add(1);
    // An unchanged file (same size and time) is settled here, without the
    // hand-over to a worker: a rescan of an unchanged tree is one walk.
    if (auto it = existing.find(c.path);
        it != existing.end() && it->second.Size == c.size && it->second.MTime == c.mtime) {
      seen.insert(std::move(c.path));
      n.skipped.fetch_add(1);
      n.processed.fetch_add(1);
      // Both this result and a refused hand-over below turn false only after a cancel, which halts
      // the walk.
      return !ctx.Done();
    }
    seen.insert(c.path);
    return handoff.Send(std::move(c));
  };
  auto walked = WalkTree(root, hooks);

  // Order matters. Closing the hand-over ends the hashers' loops, and writes closes only after
  // they have joined; otherwise a late Send would be refused and its file lost.
  handoff.Close();
  for (auto& t : hashers) t.join();
  writes.Close();
  writer.join();

  if (!walked) {
    log::Debugf("[scan] walk failed folder id=%d root=%q: %v", folder_id, root, walked.error());
    ticker.Stop();
    return Fail(walked.error());
  }
  ticker.Stop();
  // A cancelled run ends here with the token's error, before any removal and with no done record.
  if (auto err = ctx.Err()) return Fail(*err);

  int64_t removed = 0;
  std::string note;
  // Example: an empty mount point with 120 stored rows walks complete, finds no audio, and keeps
  // all 120 rows. The note goes out as the done record's error.
  if (walked->complete && seen.empty() && !existing.empty()) {
    // An unmounted drive leaves an empty mount point: a walk that found
    // nothing says nothing about the files that were there.
    note = Sprintf("folder walked to no audio files; kept %d stored sample(s)", static_cast<int64_t>(existing.size()));
    log::Printf("[Library] scan folder id=%d root=%q: %s", folder_id, root, note);
  } else if (!walked->complete) {
    log::Debugf("[scan] incomplete walk folder id=%d root=%q: nothing removed", folder_id, root);
  } else {
    std::vector<int64_t> gone;
    for (const auto& [path, row] : existing) {
      // A stored path the complete walk did not meet belongs to a file that is gone.
      if (!seen.contains(path)) gone.push_back(row.ID);
    }
    if (!gone.empty()) {
      if (auto r = store_->DeleteSamples(gone); !r) {
        log::Debugf("[scan] DeleteSamples failed folder id=%d count=%d: %v", folder_id,
                    static_cast<int64_t>(gone.size()), r.error());
        // A failed delete fails the scan without a done record, even though the new rows were
        // stored.
        return Fail(r.error());
      }
    }
    removed = static_cast<int64_t>(gone.size());
  }

  store_->Optimize();
  store_->CheckpointPassive();

  // The done record carries the final counters, the removed count and any note. When no note was
  // set, the note is empty and the error key is left out.
  ScanProgress done = snapshot(kPhaseDone);
  done.Removed = removed;
  done.Error = note;
  log::Debugf("[scan] done folder id=%d root=%q found=%d processed=%d added=%d updated=%d skipped=%d removed=%d",
              folder_id, root, done.Found, done.Processed, done.Added, done.Updated, done.Skipped, removed);
  emitRecord(kScanProgress, done);
  return {};
}

}  // namespace mt::library
