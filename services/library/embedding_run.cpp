// The embedding recompute: every analysed sample whose stored similarity
// vector has an older layout gets a fresh one.
#include <atomic>
#include <chrono>

#include "base/log.h"
#include "services/library/analysis_engine.h"
#include "services/library/page_work.h"
#include "services/library/service.h"

namespace mt::library {
namespace {

// Rows asked for per PendingEmbedding query; the loop keeps fetching pages until one comes back
// with no IDs.
constexpr int kEmbeddingPage = 256;
constexpr size_t kEmbeddingSaveAt = 64;
// How often the ticker sends a running progress record while pages are being worked.
constexpr auto kRunTick = std::chrono::milliseconds(400);

struct Job {
  int64_t id = 0;
  std::string path;
};

}  // namespace

Result<int64_t> Service::CountPendingEmbedding() {
  if (store_ == nullptr) return Fail("no library database");
  return store_->CountPendingEmbedding();
}

void Service::runRecomputeEmbeddings(const Context& ctx) {
  auto emit = emitter();
  int64_t count = 0;
  // A failed count is only logged: the run still goes ahead with a total of zero, so its progress
  // records can show processed above total.
  if (auto n = CountPendingEmbedding()) {
    count = *n;
  } else {
    log::Debugf("[embed] CountPendingEmbedding failed: %v", n.error());
  }
  log::Debugf("[embed] starting embedding recompute: %d pending", count);
  SendRecord(emit, kEmbeddingProgress, EmbeddingProgress{std::string(kPhaseRunning), count, 0, 0, ""});

  // Atomic because the ticker callback reads these counters while the page callback increments
  // them.
  std::atomic<int64_t> processed{0}, failed{0};
  // The total stays the count at the start, never raised to processed.
  Ticker ticker(ctx, kRunTick, [&] {
    SendRecord(emit, kEmbeddingProgress,
               EmbeddingProgress{std::string(kPhaseRunning), count, processed.load(), failed.load(), ""});
  });

  const int64_t workers = analysisWorkers();
  db::Checkpointer checkpoints;
  auto work_cancel = WithCancel(ctx);
  const Context& work = work_cancel.ctx;
  CancelFunc& stop_work = work_cancel.cancel;
  // The last callback only cancels the work context, which ends the page loop at its next Done
  // check.
  PendingSaves<db::EmbeddingSave> saves(
      kEmbeddingSaveAt,
      [this](const std::vector<db::EmbeddingSave>& list) {
        auto r = store_->SaveEmbeddingBatch(list);
        if (!r) log::Debugf("[embed] SaveEmbeddingBatch (%d items) failed: %v", list.size(), r.error());
        return r;
      },
      [&stop_work] { stop_work(); });

  while (!work.Done() && store_ != nullptr) {
    auto page = store_->PendingEmbedding(kEmbeddingPage);
    if (!page) {
      log::Debugf("[embed] PendingEmbedding query failed, stopping run: %v", page.error());
      break;
    }
    // An empty page means nothing is pending any more, which is the normal way the run ends.
    if (page->IDs.empty()) break;

    std::vector<Job> jobs;
    // IDs and Paths are indexed together, so Paths must hold at least as many entries as IDs.
    for (size_t i = 0; i < page->IDs.size(); ++i) jobs.push_back({page->IDs[i], page->Paths[i]});
    auto engine = analysisEngine();
    WorkPage(work, workers, std::move(jobs), [&](const Job& job) {
      auto vec = engine->Embedding(job.path);
      // An empty vector is treated the same as an error result: the sample counts as both failed
      // and processed.
      if (!vec || vec->empty()) {
        log::Debugf("[embed] Embedding failed id=%d path=%q: err=%v len=%d", job.id, job.path,
                    vec ? std::string() : vec.error().Message(), vec ? vec->size() : 0);
        ++failed;
        ++processed;
        // Out of the queue with its vector unchanged, so it is not tried
        // again until its content changes.
        saves.Write([&]() -> Result<void> {
          auto r = store_->MarkEmbeddingCurrent(job.id);
          if (!r) log::Debugf("[embed] MarkEmbeddingCurrent failed id=%d path=%q: %v", job.id, job.path, r.error());
          return r;
        });
        return;
      }
      saves.Add(db::EmbeddingSave{job.id, std::move(*vec)});
      ++processed;
    });
    // Flushed after every page, so a save failure stops the run before another page is fetched.
    saves.Flush();
    if (saves.Failure()) break;
    checkpoints.Maybe(*store_);
  }

  if (store_ != nullptr) store_->CheckpointPassive();
  ticker.Stop();
  auto failure = saves.Failure();
  SendRecord(emit, kEmbeddingProgress,
             EmbeddingProgress{std::string(kPhaseDone), count, processed.load(), failed.load(),
                               failure ? failure->Message() : ""});
  emit(kEmbeddingComplete, "");
  // Also reached on a normal finish, so the derived work context is cancelled on every way out of
  // the loop.
  stop_work();
}

}  // namespace mt::library
