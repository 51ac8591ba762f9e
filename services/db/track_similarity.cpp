// Searches by sound over the track embedding index.
#include <unordered_map>

#include "services/db/db.h"

namespace mt::db {

// Weights the dimensions from the option groups and asks the embedding index for up to opts.k()
// hits of the given version under the exclusion and allow/deny sets. It then loads those tracks
// with their tags and puts them back into hit order, because tracksByIDs returns them in database
// order.
Result<std::vector<SimilarTrackResult>> DB::similarTracksToVector(std::span<const float> vec, int32_t version,
                                                                  int64_t excluded,
                                                                  const std::unordered_set<int64_t>* allowed,
                                                                  const std::unordered_set<int64_t>* denied,
                                                                  const SimilarOpts& opts) {
  const auto weights = dimWeights(opts.groupWeights());
  auto hits = searchTrackEmbIndex(vec, version, excluded, allowed, denied, opts.k(), weights);
  if (!hits) return Fail(hits.error());
  auto tracks = tracksByIDs(hitIDs(*hits));
  if (!tracks) return Fail(tracks.error());
  return inHitOrder<SimilarTrackResult>(*hits, *tracks);
}

Result<std::vector<SimilarTrackResult>> DB::SimilarTracksToVectorInIDs(std::span<const float> vec,
                                                                       std::span<const int64_t> ids,
                                                                       const SimilarOpts& opts) {
  // An empty vector or an empty id list returns no results without searching.
  if (vec.empty() || ids.empty()) return std::vector<SimilarTrackResult>{};
  const std::unordered_set<int64_t> allowed(ids.begin(), ids.end());
  // Passes -1 as the excluded id and no deny set, so the allowed set alone limits the search.
  return similarTracksToVector(vec, currentEmbeddingVersion, -1, &allowed, nullptr, opts);
}

}  // namespace mt::db
