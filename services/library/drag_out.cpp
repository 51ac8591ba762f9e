// The drag-out calls of the page: resolving the dragged rows to files on
// disk and handing them to the window shell's hooks.
#include <sys/stat.h>

#include "base/log.h"
#include "base/textfmt.h"
#include "services/library/service.h"

namespace mt::library {

void Service::SetDragArmer(DragArmer armer) {
  // Writers take the lock exclusively; the getters below take it shared and return copies.
  std::unique_lock lock(drag.mu);
  drag.armer = std::move(armer);
}

void Service::SetDragDisarmer(DragDisarmer disarmer) {
  std::unique_lock lock(drag.mu);
  drag.disarmer = std::move(disarmer);
}

void Service::SetThumbnailCacheDir(const std::string& dir) {
  std::unique_lock lock(drag.mu);
  drag.cacheDir = dir;
}

// Returns a copy, so the hook is called without holding drag.mu while another thread may be
// replacing it.
DragArmer Service::dragArmer() {
  std::shared_lock lock(drag.mu);
  return drag.armer;
}

DragDisarmer Service::dragDisarmer() {
  std::shared_lock lock(drag.mu);
  return drag.disarmer;
}

std::string Service::thumbnailCacheDir() {
  std::shared_lock lock(drag.mu);
  return drag.cacheDir;
}

Result<Service::dragPaths> Service::resolveDragPaths(const std::string& source, const std::vector<int64_t>& ids) {
  // Exact, case-sensitive names: "Samples" or "kits" fail here with the source quoted.
  if (source != "samples" && source != "tracks" && source != "midi") {
    return Fail(Sprintf("invalid drag source %q", source));
  }
  if (store_ == nullptr) return Fail(Error("resolve drag paths: no library database"));
  auto stored = source == "samples" ? store_->PathsByIDs(ids)
                : source == "tracks" ? store_->TrackPathsByIDs(ids)
                                     : store_->MidiPathsByIDs(ids);
  if (!stored) return Fail(Errorf("resolve drag paths: %w", stored.error()));

  dragPaths out;
  // The first id is the default; it is replaced only when the stored paths line up with the ids.
  out.sampleID = ids.front();
  // Only with a path for every id do the stored paths line up with the ids.
  const bool aligned = stored->size() == ids.size();
  for (size_t i = 0; i < stored->size(); ++i) {
    struct stat st{};
    // Files gone from disk are dropped without error.
    if (::stat((*stored)[i].c_str(), &st) != 0) continue;
    // The image is of the first sample that still exists: for ids {a, b, c} with a missing,
    // sampleID becomes b.
    if (out.paths.empty() && source == "samples" && aligned) out.sampleID = ids[i];
    out.paths.push_back((*stored)[i]);
  }
  // Fails only when every file is missing or no id has a row.
  if (out.paths.empty()) return Fail(std::string(kDragFilesMissing));
  return out;
}

Result<void> Service::PrefetchDragOut(const std::string& source, const std::vector<int64_t>& ids) {
  // Without an armer no drag can follow, so nothing is resolved or drawn; prefetch never reports
  // an error.
  if (ids.empty() || !dragArmer()) return {};
  auto resolved = resolveDragPaths(source, ids);
  // Only samples get a drag image; tracks and midi files are armed without one.
  if (!resolved || source != "samples") return {};
  // The image is cached, so the later PrepareDragOut finds it instead of drawing it again.
  if (auto image = dragThumbnail(resolved->sampleID, resolved->paths.front()); !image) {
    log::Debugf("drag image of %s: %v", resolved->paths.front(), image.error());
  }
  return {};
}

Result<void> Service::PrepareDragOut(const std::string& source, const std::vector<int64_t>& ids) {
  // Checked before the hook, so an empty selection fails even when no armer is set.
  if (ids.empty()) return Fail(std::string(kNoDragFiles));
  DragArmer arm = dragArmer();
  // No armer: success without touching the database or the disk.
  if (!arm) return {};
  auto resolved = resolveDragPaths(source, ids);
  if (!resolved) return Fail(resolved.error());
  std::string image_path;
  if (source == "samples") {
    // A drag without a picture is still a drag.
    auto image = dragThumbnail(resolved->sampleID, resolved->paths.front());
    if (image) {
      image_path = std::move(*image);
    } else {
      log::Debugf("drag image of %s: %v", resolved->paths.front(), image.error());
    }
  }
  // The paths are in id order with missing files left out; the image path is "" when none could be
  // made.
  arm(resolved->paths, image_path);
  return {};
}

void Service::CancelDragOut() {
  // The disarmer is copied out first, so it runs outside the lock; with no disarmer set, this does
  // nothing.
  if (DragDisarmer disarm = dragDisarmer()) disarm();
}

}  // namespace mt::library
