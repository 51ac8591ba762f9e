/*
 * Reads key and tempo from sample names and folder names, page by page. EnrichPending fetches
 * pending targets in pages of 5000. enrichTargets groups each run of targets with the same
 * relative folder and passes their names, with that folder's segments, to InferFolder. Each page's
 * enrichments are then saved in one batch.
 */
#include "services/library/names.h"

#include "base/strings.h"
#include "services/analysis/nameparse/folder.h"
#include "services/library/service.h"

namespace mt::library {
namespace {
constexpr int kEnrichBatch = 5000;
}

std::vector<std::string> splitRelPathSegments(std::string_view rel) {
  // For "/Drums/Kicks/", b is 1 and e is 11, so "Drums/Kicks" is split. An input of only slashes,
  // or an empty one, gives no segments.
  size_t b = rel.find_first_not_of('/');
  if (b == std::string_view::npos) return {};
  size_t e = rel.find_last_not_of('/');
  return strings::Split(rel.substr(b, e - b + 1), "/");
}

std::vector<db::NameEnrichment> enrichTargets(const std::vector<db::EnrichTarget>& targets) {
  std::vector<db::NameEnrichment> out;
  out.reserve(targets.size());
  for (size_t start = 0; start < targets.size();) {
    size_t end = start;
    std::vector<std::string> names;
    // Only adjacent targets group. The same folder appearing again after another one is inferred
    // as a separate group.
    while (end < targets.size() && targets[end].RelPath == targets[start].RelPath) {
      names.push_back(targets[end].Name);
      ++end;
    }
    auto results = analysis::nameparse::InferFolder(names, splitRelPathSegments(targets[start].RelPath));
    for (size_t i = start; i < end; ++i) {
      db::NameEnrichment e;
      e.ID = targets[i].ID;
      // Assumes InferFolder returns one result per name, in the order the names were given.
      const auto& r = results[i - start];
      if (r.HasKey()) {
        e.HasKey = true;
        e.Key = r.Key.Note;
        e.Scale = r.Key.Scale;
        e.KeyConf = r.Key.Confidence;
      }
      if (r.HasBPM()) {
        e.HasBPM = true;
        e.BPM = r.BPM.BPM;
        e.BPMConf = r.BPM.Confidence;
      }
      out.push_back(std::move(e));
    }
    start = end;
  }
  return out;
}

Result<int64_t> Service::CountPendingEnrichment() {
  if (store_ == nullptr) return Fail("no library database");
  return store_->CountPendingEnrichment();
}

Result<void> Service::EnrichPending() {
  if (store_ == nullptr) return Fail("no library database");
  for (;;) {
    auto targets = store_->PendingEnrichment(kEnrichBatch);
    if (!targets) return Fail(targets.error());
    if (targets->empty()) return {};
    if (auto r = store_->SaveNameEnrichmentBatch(enrichTargets(*targets)); !r) return r;
    // A page shorter than the batch size means nothing more is pending, so no further read is
    // made.
    if (static_cast<int>(targets->size()) < kEnrichBatch) return {};
  }
}

}  // namespace mt::library
