// The in-memory embedding index of one table (samples or tracks) and its
// weighted nearest-neighbour search.
//
// States: not loaded (at open; upkeep is ignored), current (upkeep mirrors
// every committed write), stale (upkeep ignored; the next search reloads).
// Upkeep is called only after the write it mirrors has committed, and never
// fails: what it cannot mirror exactly makes the index stale.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "base/rwmutex.h"

namespace mt::db {

// The layout version of a non-empty stored vector.
inline constexpr int currentEmbeddingVersion = 2;
// 2 for a non-empty vector, 0 for an empty one.
inline int embeddingVersionFor(std::span<const float> v) { return v.empty() ? 0 : currentEmbeddingVersion; }

// The packed form of a stored embedding (one value per whole 4 bytes).
std::vector<float> DecodeEmbedding(std::span<const uint8_t> blob);

inline constexpr int kEmbeddingDims = 48;

struct SimilarOpts {
  int K = 0;
  double TimbreWeight = 0;
  double RhythmWeight = 0;
  double PitchWeight = 0;

  // K, or 20 when below 1.
  int k() const { return K < 1 ? 20 : K; }
  // {"timbre", "rhythm", "pitch"} weights; all three 0 means 1, 1, 1.
  std::map<std::string, double> groupWeights() const;
};

// Per-dimension weights: each group (timbre 0-29, rhythm 30-34, pitch 35-47)
// gives its weight to its dimensions.
std::vector<double> dimWeights(const std::map<std::string, double>& group_weights);

struct scored {
  int64_t id = 0;
  double dist = 0;
};

// The ids of search hits, in their order.
std::vector<int64_t> hitIDs(const std::vector<scored>& hits);

// Search results from the rows loaded for `hits` (any order, each with an
// `ID`), in the order of the hits; a hit whose row is gone by now is left
// out. The rows are moved from.
template <class Out, class Row>
std::vector<Out> inHitOrder(const std::vector<scored>& hits, std::vector<Row>& rows) {
  std::unordered_map<int64_t, Row*> by_id;
  for (auto& r : rows) by_id[r.ID] = &r;
  std::vector<Out> out;
  out.reserve(hits.size());
  for (const auto& h : hits) {
    auto it = by_id.find(h.id);
    if (it == by_id.end()) continue;
    out.push_back({std::move(*it->second), h.dist, 1 - h.dist});
  }
  return out;
}

class EmbIndex {
 public:
  EmbIndex() = default;
  EmbIndex(const EmbIndex&) = delete;
  EmbIndex& operator=(const EmbIndex&) = delete;

  // One row as the loader reads it from the table.
  struct Row {
    int64_t id;
    int32_t version;
    std::vector<uint8_t> blob;
  };
  // True when a search needs no load first.
  bool Current() const;
  // Collects the rows of a load as the query returns them: empty blobs,
  // blobs whose length is not a multiple of 4 and blobs of a length other
  // than the first kept one are skipped.
  class Builder {
   public:
    Builder();
    void Add(int64_t id, int32_t version, std::span<const uint8_t> blob);

   private:
    friend class EmbIndex;
    size_t dims_ = 0;
    std::vector<int64_t> ids_;
    std::vector<int32_t> versions_;
    std::vector<float> vecs_;
  };
  // A builder over the index's own buffers, emptied but keeping their
  // memory, so that a reload does not fault in a fresh hundred megabytes.
  // The index is not current at that point, so its rows are never read
  // again; after a failed load it stays not current and reloads next time.
  Builder RecycleLocked();
  // Installs a finished load and makes the index current. The caller holds
  // the load lock (LoadLock).
  void InstallLocked(Builder&& built);
  void InstallLocked(std::span<const Row> rows);
  std::unique_lock<mt::RWMutex> LoadLock() { return std::unique_lock(mu_); }
  bool CurrentLocked() const { return loaded_ && !dirty_; }

  void markIdxDirty();
  void idxUpsert(int64_t id, std::span<const float> vec, int32_t version);
  void idxSetVersion(int64_t id, int32_t version);
  void idxRemove(std::span<const int64_t> ids);

  // The k nearest rows of the query's version by weighted cosine distance,
  // ascending; rows of equal distance in index order (the row met first
  // wins a place in the top k). Empty when the index has no vectors or the
  // query's length differs. `allowed` and `denied` may be null.
  std::vector<scored> searchIdx(std::span<const float> query, int32_t version, int64_t excluded,
                                const std::unordered_set<int64_t>* allowed,
                                const std::unordered_set<int64_t>* denied, int k,
                                std::span<const double> weights) const;

  // For tests and diagnostics.
  size_t Size() const;
  std::vector<int64_t> IdsInOrder() const;
  std::vector<float> VectorOf(int64_t id) const;

 private:
  void removeLocked(int64_t id);

  mutable mt::RWMutex mu_;
  bool loaded_ = false;
  bool dirty_ = false;
  size_t dims_ = 0;
  std::vector<int64_t> ids_;
  std::vector<int32_t> versions_;
  std::vector<float> vecs_;
  std::unordered_map<int64_t, size_t> pos_;
};

}  // namespace mt::db
