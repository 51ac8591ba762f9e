// Searches by sound over the track embedding index.
#include <unordered_map>

#include "services/db/db.h"

namespace mt::db {

Result<std::vector<SimilarTrackResult>> DB::similarTracksToVector(std::span<const float> vec, int32_t version,
                                                                  int64_t excluded,
                                                                  const std::unordered_set<int64_t>* allowed,
                                                                  const std::unordered_set<int64_t>* denied,
                                                                  const SimilarOpts& opts) {
  const auto weights = dimWeights(opts.groupWeights());
  auto hits = searchTrackEmbIndex(vec, version, excluded, allowed, denied, opts.k(), weights);
  if (!hits) return Fail(hits.error());
  std::vector<int64_t> ids;
  ids.reserve(hits->size());
  for (const auto& h : *hits) ids.push_back(h.id);
  auto tracks = tracksByIDs(ids);
  if (!tracks) return Fail(tracks.error());
  std::unordered_map<int64_t, Track*> by_id;
  for (auto& t : *tracks) by_id[t.ID] = &t;
  // In the order of the search; a hit deleted since is left out.
  std::vector<SimilarTrackResult> out;
  out.reserve(hits->size());
  for (const auto& h : *hits) {
    auto it = by_id.find(h.id);
    if (it == by_id.end()) continue;
    out.push_back({std::move(*it->second), h.dist, 1 - h.dist});
  }
  return out;
}

Result<std::vector<SimilarTrackResult>> DB::SimilarTracksToVectorInIDs(std::span<const float> vec,
                                                                       std::span<const int64_t> ids,
                                                                       const SimilarOpts& opts) {
  if (vec.empty() || ids.empty()) return std::vector<SimilarTrackResult>{};
  const std::unordered_set<int64_t> allowed(ids.begin(), ids.end());
  return similarTracksToVector(vec, currentEmbeddingVersion, -1, &allowed, nullptr, opts);
}

}  // namespace mt::db
