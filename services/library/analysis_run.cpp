// The analysis run: every sample never analysed is analysed, its tags read,
// and the results stored in batches; after every page, and at its end, the
// tagging run is started.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/log.h"
#include "services/analysis/audio_file.h"
#include "services/config/limits.h"
#include "services/config/store.h"
#include "services/library/analysis_engine.h"
#include "services/library/page_work.h"
#include "services/library/service.h"

namespace mt::library {
namespace {

// Pending rows fetched per round. Each page is worked through, its results stored, and then a
// tagging pass is started.
constexpr int kAnalysisPage = 256;
// Handed to PendingSaves as its batch size; Flush after each page stores whatever is left over.
constexpr size_t kAnalysisSaveAt = 64;
// Interval of the progress ticker between the first running record and the done record.
constexpr auto kRunTick = std::chrono::milliseconds(400);

struct Job {
  int64_t id = 0;
  std::string path;
};

struct Analysed {
  int64_t id = 0;
  db::AnalysisResult res;
};

// Copies the engine's features into the stored shape; Meta is filled in afterwards from
// ReadMetadata.
db::AnalysisResult ResultOf(const analysis::Features& f) {
  db::AnalysisResult r;
  r.Duration = f.TotalDuration;  // the whole file, not the analysed excerpt
  r.Bitrate = f.Bitrate;
  r.SampleRate = f.SampleRate;
  r.Channels = f.Channels;
  r.BitDepth = f.BitDepth;
  r.Format = f.Format;
  r.Key = f.Key;
  r.Scale = f.Scale;
  r.KeyConf = f.KeyConf;
  r.BPM = f.BPM;
  r.BPMConf = f.BPMConf;
  r.Brightness = f.Brightness;
  r.RMS = f.RMS;
  r.ZCR = f.ZCR;
  r.Attack = f.Attack;
  r.IsLoop = f.IsLoop;
  r.Embedding = f.Embedding;
  return r;
}

}  // namespace

// Without a store this is an error, which runAnalysis only logs before starting with a count of 0.
Result<int64_t> Service::CountPendingAnalysis() {
  if (store_ == nullptr) return Fail("no library database");
  return store_->CountPendingAnalysis();
}

void Service::SetAnalysisEngine(AnalysisEngine engine) {
  // The engine is stored as an immutable shared copy under the writer lock. Each page takes its
  // own reference, so a replacement affects the next page, not the jobs already running.
  auto shared = std::make_shared<const AnalysisEngine>(std::move(engine));
  std::unique_lock lock(mu_);
  engine_ = std::move(shared);
}

std::shared_ptr<const AnalysisEngine> Service::analysisEngine() {
  std::shared_lock lock(mu_);
  return engine_;
}

// Uses the default worker count when no config store is set.
int64_t Service::analysisWorkers() {
  config::Store* cfg = config();
  return cfg != nullptr ? cfg->ResolveAnalysisWorkers() : config::DefaultAnalysisWorkers();
}

void Service::runAnalysis(const Context& ctx) {
  auto emit = emitter();
  int64_t count = 0;
  if (auto n = CountPendingAnalysis()) {
    count = *n;
  } else {
    log::Debugf("[analyze] CountPendingAnalysis failed: %v", n.error());
  }
  log::Debugf("[analyze] starting analysis run: %d pending, %d workers", count, analysisWorkers());
  SendRecord(emit, kAnalysisProgress, AnalysisProgress{std::string(kPhaseRunning), count, 0, 0, ""});

  // shown is the total reported to the user. The ticker reports at least the processed count, so
  // the total never reads below the work done.
  std::atomic<int64_t> processed{0}, failed{0}, shown{count};
  Ticker ticker(ctx, kRunTick, [&] {
    const int64_t p = processed.load();
    SendRecord(emit, kAnalysisProgress,
               AnalysisProgress{std::string(kPhaseRunning), std::max(shown.load(), p), p, failed.load(), ""});
  });

  const int64_t workers = analysisWorkers();
  db::Checkpointer checkpoints;
  // Work stops when the run is cancelled or a store fails; a failed store
  // ends the run, since its rows would come back on the next page forever.
  auto work_cancel = WithCancel(ctx);
  const Context& work = work_cancel.ctx;
  CancelFunc& stop_work = work_cancel.cancel;
  PendingSaves<Analysed> saves(
      kAnalysisSaveAt,
      [this](const std::vector<Analysed>& list) {
        std::vector<db::AnalysisSave> batch;
        batch.reserve(list.size());
        // The batch holds pointers into list, which stays alive as the callback's argument until
        // SaveAnalysisBatch returns.
        for (const auto& a : list) batch.push_back({a.id, &a.res});
        auto r = store_->SaveAnalysisBatch(batch);
        if (!r) log::Debugf("[analyze] SaveAnalysisBatch (%d items) failed: %v", list.size(), r.error());
        return r;
      },
      [&stop_work] { stop_work(); });

  while (!work.Done() && store_ != nullptr) {
    // Asks for the first page of pending rows every round, so the loop relies on stored rows no
    // longer being pending.
    auto page = store_->PendingAnalysis(kAnalysisPage);
    if (!page) {
      log::Debugf("[analyze] PendingAnalysis query failed, stopping run: %v", page.error());
      break;
    }
    // An empty page means nothing is pending, and the run ends normally.
    if (page->IDs.empty()) break;
    // The total becomes pending plus processed. For example, 300 pending at the start and 256
    // processed leave 44 pending, so 300 is shown; if 10 samples were added meanwhile, 310 is
    // shown.
    if (auto n = store_->CountPendingAnalysis()) shown = *n + processed.load();

    std::vector<Job> jobs;
    // Relies on Paths holding at least as many entries as IDs.
    for (size_t i = 0; i < page->IDs.size(); ++i) jobs.push_back({page->IDs[i], page->Paths[i]});
    auto engine = analysisEngine();
    WorkPage(work, workers, std::move(jobs), [&](const Job& job) {
      Analysed out{job.id, {}};
      // An unsupported format is stored with Format unsupported and not counted as failed. Any
      // other error stores Format unknown and counts as failed. Either way a result is saved for
      // the row.
      auto features = engine->Analyze(job.path);
      if (!features) {
        if (features.error().Is(analysis::ErrUnsupportedFormat)) {
          log::Debugf("[analyze] skipping unsupported format id=%d path=%q: %v", job.id, job.path, features.error());
          out.res.Format = "unsupported";
        } else {
          log::Debugf("[analyze] Analyze failed id=%d path=%q: %v", job.id, job.path, features.error());
          out.res.Format = "unknown";
          ++failed;
        }
        ++processed;
        saves.Add(std::move(out));
        return;
      }
      out.res = ResultOf(*features);
      // A metadata failure is only logged; the analysis is saved without Meta.
      if (auto meta = engine->ReadMetadata(job.path)) {
        out.res.Meta = *meta;
      } else {
        log::Debugf("[analyze] ReadMetadata failed id=%d path=%q: %v", job.id, job.path, meta.error());
      }
      saves.Add(std::move(out));
      ++processed;
    });
    // Stores the rest of the page before checking, so a save failure anywhere in the page stops
    // the run here.
    saves.Flush();
    if (saves.Failure()) break;
    checkpoints.Maybe(*store_);
    (void)TagPending();
  }

  ticker.Stop();
  if (store_ != nullptr) {
    // Store upkeep runs after the loop, however the loop ended.
    store_->Optimize();
    store_->CheckpointPassive();
  }
  const int64_t done = processed.load();
  auto failure = saves.Failure();
  // The done record gives the processed count as both total and processed, plus the save failure's
  // message, or an empty string when no save failed.
  SendRecord(emit, kAnalysisProgress,
             AnalysisProgress{std::string(kPhaseDone), done, done, failed.load(), failure ? failure->Message() : ""});
  emit(kAnalysisComplete, "");
  // Releases the derived work context even when nothing failed. A last tagging pass then follows
  // the completion event.
  stop_work();
  (void)TagPending();
}

}  // namespace mt::library
