// The tagging run: analysed samples without tags are described to the
// tagger one batch at a time and its proposals stored; and the small tag
// operations of the library.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/log.h"
#include "base/paths.h"
#include "services/ai/tagger.h"
#include "services/config/limits.h"
#include "services/config/store.h"
#include "services/library/page_work.h"
#include "services/library/service.h"

namespace mt::library {
namespace {

// Rows fetched per page. Each page is cut into batches of the configured size.
constexpr int kTagPage = 100;
constexpr int64_t kDefaultTagBatch = 24;
constexpr size_t kTagSaveAt = 25;  // stored as soon as more than 24 wait
// Interval between ticker progress records.
constexpr auto kRunTick = std::chrono::milliseconds(400);

// Unset optional features become zero, empty or false.
ai::SampleMeta MetaOf(const db::Sample& s) {
  ai::SampleMeta m;
  m.Name = s.Name;
  m.Folder = paths::Dir(s.Path);
  m.Duration = s.Duration.value_or(0);
  m.Key = s.Key.value_or("");
  m.Scale = s.Scale.value_or("");
  m.BPM = s.BPM.value_or(0);
  m.Brightness = s.Brightness.value_or(0);
  m.Attack = s.Attack.value_or(0);
  m.RMS = s.RMS.value_or(0);
  m.ZCR = s.ZCR.value_or(0);
  m.IsLoop = s.IsLoop.value_or(false);
  return m;
}

}  // namespace

Result<int64_t> Service::CountPendingAITag() {
  if (store_ == nullptr) return Fail("no library database");
  return store_->CountPendingAITag();
}

Result<std::vector<db::Tag>> Service::ListTags() {
  if (store_ == nullptr) return Fail("no library database");
  auto tags = store_->ListTags();
  if (!tags) return Fail(tags.error());
  return **tags;
}

Result<void> Service::AddTag(int64_t sample_id, const std::string& name) {
  if (store_ == nullptr) return Fail("no library database");
  // Manual tags carry no group, confidence 1.0 and source "manual".
  return store_->TagSampleByName(sample_id, name, "", 1.0, "manual");
}

Result<void> Service::RemoveTag(int64_t sample_id, int64_t tag_id) {
  if (store_ == nullptr) return Fail("no library database");
  return store_->UntagSample(sample_id, tag_id);
}

// Without a config store, the library defaults are used.
int64_t Service::tagWorkers() {
  config::Store* cfg = config();
  return cfg != nullptr ? cfg->ResolveTagWorkers() : config::DefaultTagWorkers();
}

int64_t Service::tagBatchSize() {
  config::Store* cfg = config();
  return cfg != nullptr ? cfg->ResolveTagBatchSize() : kDefaultTagBatch;
}

void Service::runTagging(const Context& ctx, ai::Tagger& tagger) {
  auto emit = emitter();
  auto counted = CountPendingAITag();
  // If the count fails, the total starts at 0. usingAI is taken from whether the tagger has a
  // provider.
  const TagProgress start{std::string(kPhaseRunning), counted ? *counted : 0, 0, tagger.HasProvider()};
  SendRecord(emit, kTagProgress, start);

  std::atomic<int64_t> processed{0}, live_total{start.Total};
  Ticker ticker(ctx, kRunTick, [&] {
    TagProgress p = start;
    p.Processed = processed.load();
    // The total shown never drops below the number processed.
    p.Total = std::max(live_total.load(), p.Processed);
    SendRecord(emit, kTagProgress, p);
  });

  const int64_t workers = tagWorkers();
  // Clamped to at least 1 so the batching loop always advances.
  const size_t batch_size = static_cast<size_t>(std::max<int64_t>(tagBatchSize(), 1));
  db::Checkpointer checkpoints;
  // A child of the caller's context: a failed store cancels only the work, so the workers stop
  // early and the run still sends its done record.
  auto work_cancel = WithCancel(ctx);
  const Context& work = work_cancel.ctx;
  CancelFunc& stop_work = work_cancel.cancel;
  PendingSaves<db::AITagResult> saves(
      kTagSaveAt,
      [this](const std::vector<db::AITagResult>& list) {
        auto r = store_->ApplyAITagsBatch(list);
        if (!r) log::Debugf("[tag] ApplyAITagsBatch (%d items) failed, stopping run: %v", list.size(), r.error());
        return r;
      },
      [&stop_work] { stop_work(); });
  // Samples whose model call failed and that fell back to keywords. They
  // stay pending for a later run; this one ends after the page, since its
  // next page would ask the model about them again.
  std::atomic<int64_t> left_pending{0};

  while (!work.Done() && store_ != nullptr) {
    auto page = store_->PendingAITag(kTagPage);
    if (!page || page->empty()) break;
    // Stored rows leave the pending set, so the live total is what remains plus what is already
    // processed.
    if (auto n = store_->CountPendingAITag()) live_total = *n + processed.load();

    std::vector<std::vector<db::Sample>> batches;
    // With 130 pending and a batch size of 24, the pages are 100 and 30 rows, giving batches 24,
    // 24, 24, 24, 4 and then 24, 6.
    for (size_t i = 0; i < page->size(); i += batch_size) {
      const size_t end = std::min(page->size(), i + batch_size);
      batches.emplace_back(page->begin() + static_cast<std::ptrdiff_t>(i),
                           page->begin() + static_cast<std::ptrdiff_t>(end));
    }
    WorkPage(work, workers, std::move(batches), [&](const std::vector<db::Sample>& batch) {
      std::vector<ai::SampleMeta> metas;
      metas.reserve(batch.size());
      for (const auto& s : batch) metas.push_back(MetaOf(s));
      ai::BatchOutcome out = tagger.TagBatch(work, metas);
      // Without any usable provider the keyword tags are the answer; when
      // the model was asked and did not answer for an item, they are not.
      const bool keywords_only = out.error && out.error->Is(ai::kNoProvider);
      std::vector<db::AITagResult> results;
      for (size_t i = 0; i < batch.size(); ++i) {
        const bool answered = i < out.answered.size() && out.answered[i];
        // An unanswered item is neither stored nor counted, so it stays pending.
        if (!keywords_only && !answered) {
          ++left_pending;
          continue;
        }
        db::AITagResult r{batch[i].ID, {}};
        if (i < out.tags.size()) {
          for (const auto& t : out.tags[i]) r.Tags.push_back({t.Name, t.Group, t.Confidence, t.Source});
        }
        results.push_back(std::move(r));
      }
      const auto tagged = static_cast<int64_t>(results.size());
      saves.Add(std::move(results));
      TagProgress p = start;
      // Counts only stored items, so processed can end below the total.
      p.Processed = processed += tagged;
      SendRecord(emit, kTagProgress, p);
    });
    // Flushed before the next fetch, so the page is no longer pending. After a failed store the
    // same page would come back on every pass, so the loop ends.
    saves.Flush();
    if (saves.Failure()) break;
    checkpoints.Maybe(*store_);
    if (left_pending.load() > 0) {
      log::Debugf("[tag] model did not answer for %d sample(s); left pending for a later run", left_pending.load());
      break;
    }
  }

  // Runs however the loop ended.
  if (store_ != nullptr) {
    store_->Optimize();
    store_->CheckpointPassive();
  }
  // Stopped first so no running record follows the done record.
  ticker.Stop();
  TagProgress done = start;
  done.Phase = kPhaseDone;
  done.Processed = processed.load();
  SendRecord(emit, kTagProgress, done);
  // Cancels the child context once the run is over.
  stop_work();
}

}  // namespace mt::library
