// The scan queue and the scan loop: one loop per service scans one folder
// after another and picks up the folders queued while it runs.
#include "base/log.h"
#include "services/library/service.h"

namespace mt::library {

void Service::startScan(FolderSet set) {
  Context ctx;
  {
    std::lock_guard lock(scanMu_);
    if (scanning_) {
      if (!pending_) pending_.emplace();
      for (auto& [id, path] : set) (*pending_)[id] = std::move(path);
      return;
    }
    auto made = WithCancel(Background());
    ctx = made.ctx;
    cancel_ = std::move(made.cancel);
    scanning_ = true;
  }
  tasks_.Go([this, ctx, set = std::move(set)]() mutable { scanLoop(ctx, std::move(set)); });
}

void Service::CancelScan() {
  std::lock_guard lock(scanMu_);
  pending_.reset();
  if (cancel_) cancel_();
}

bool Service::IsScanning() {
  std::lock_guard lock(scanMu_);
  return scanning_;
}

void Service::scanLoop(Context ctx, FolderSet set) {
  bool cancelled = false;
  FolderSet leftover;
  for (;;) {
    for (const auto& [id, path] : set) {
      if (ctx.Done()) {
        cancelled = true;
        break;
      }
      if (auto r = scanFolder(ctx, id, path); !r) {
        ScanProgress p;
        p.FolderID = id;
        p.Path = path;
        p.Phase = std::string(kPhaseError);
        p.Error = r.error().Message();
        emitRecord(kScanProgress, p);
      }
    }
    CancelFunc finished;
    {
      // The pending check and the clearing of the flag are one step, so a
      // request that arrives in between is either taken here or starts a
      // fresh loop.
      std::lock_guard lock(scanMu_);
      if (ctx.Done()) {
        cancelled = true;
        if (pending_) leftover = std::move(*pending_);
        pending_.reset();
      }
      if (!cancelled && pending_ && !pending_->empty()) {
        set = std::move(*pending_);
        pending_.reset();
        continue;
      }
      scanning_ = false;
      finished = std::exchange(cancel_, nullptr);
    }
    if (finished) finished();  // releases the token; the loop is over
    break;
  }
  emitEmpty(kScanComplete);
  if (!cancelled) {
    if (auto r = EnrichPending(); !r) log::Debugf("[scan] EnrichPending failed: %v", r.error());
    (void)AnalyzePending();
  } else if (!leftover.empty()) {
    startScan(std::move(leftover));
  }
}

}  // namespace mt::library
