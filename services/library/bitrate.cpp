/*
 * Fills in the bitrate and duration of rows the store reports as pending, one page at a time.
 * BackfillBitrates asks for up to 512 ids and paths, and probeBatch reads each file's header on a
 * small thread pool fed through a channel. The whole page is then saved as one batch before the
 * next page is fetched. The loop ends when a page comes back empty or when a store call fails.
 */
#include "services/library/bitrate.h"

#include <thread>

#include "base/log.h"
#include "services/analysis/probe.h"
#include "services/library/run_shape.h"
#include "services/library/service.h"

namespace mt::library {
namespace {
constexpr int kBitratePage = 512;
constexpr int kProbeWorkers = 4;
}  // namespace

std::vector<db::BitrateBackfill> probeBatch(const std::vector<int64_t>& ids, const std::vector<std::string>& paths,
                                               int workers) {
  // Sized up front, so each worker writes only the entries of the indexes it receives and needs no
  // lock.
  std::vector<db::BitrateBackfill> out(ids.size());
  Chan<size_t> jobs(Background(), 0);
  std::vector<std::thread> pool;
  // At least one worker, even when `workers` is 0 or negative.
  for (int w = 0; w < std::max(1, workers); ++w) {
    // The captured locals outlive the threads, which are joined before `out` is returned.
    pool.emplace_back([&] {
      while (auto i = jobs.Recv()) {
        auto& e = out[*i];
        e.ID = ids[*i];
        auto probe = analysis::ProbeInfo(paths[*i]);
        if (!probe) {
          log::Debugf("[bitrate] ProbeInfo failed id=%d path=%q: %v", ids[*i], paths[*i], probe.error());
          // The entry keeps its ID and its default bitrate and duration; the test expects bitrate
          // 0 and an unchanged duration for such rows.
          continue;
        }
        e.Bitrate = probe->Bitrate;
        e.Duration = probe->TotalDuration;
      }
    });
  }
  for (size_t i = 0; i < ids.size(); ++i) jobs.Send(i);
  // Closing ends each worker's Recv loop once the indexes sent so far are drained.
  jobs.Close();
  for (auto& t : pool) t.join();
  return out;
}

void Service::BackfillBitrates() {
  if (store_ == nullptr) return;
  for (;;) {
    auto pending = store_->PendingBitrateBackfill(kBitratePage);
    if (!pending) {
      log::Debugf("[bitrate] PendingBitrateBackfill failed: %v", pending.error());
      return;
    }
    // An empty page ends the backfill; each saved page must leave the pending set, or the same
    // page would be fetched again.
    if (pending->IDs.empty()) return;
    auto page = probeBatch(pending->IDs, pending->Paths, kProbeWorkers);
    if (auto r = store_->SaveBitrateBackfillBatch(page); !r) {
      log::Debugf("[bitrate] SaveBitrateBackfillBatch (%d) failed: %v", static_cast<int64_t>(page.size()), r.error());
      return;
    }
    // A passive checkpoint after each saved page.
    store_->CheckpointPassive();
  }
}

}  // namespace mt::library
