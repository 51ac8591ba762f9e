/*
 * Keeps one table's embeddings in memory as parallel arrays (ids, versions, and one flat float
 * array with dims_ floats per row) plus a map from id to row, and answers weighted k-nearest
 * searches over them. A load fills a Builder row by row, possibly reusing the index's own buffers
 * through RecycleLocked. InstallLocked then drops repeated ids, builds the map and marks the index
 * current. After that, the idx* calls keep it in step under the exclusive lock, or mark it dirty
 * when a vector cannot be stored; while it is not loaded or is dirty they do nothing. Searches
 * hold the shared lock and keep the best k hits in a bounded max-heap.
 */
#include "services/db/emb_index.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "services/db/float_blob.h"

namespace mt::db {
namespace {

struct Group {
  const char* name;
  int from, to;
};
// The ranges are half-open and together cover dimensions 0 to 47.
constexpr Group kGroups[] = {{"timbre", 0, 30}, {"rhythm", 30, 35}, {"pitch", 35, 48}};

// q and v are squared norms. A zero norm gives distance 1, and clamping keeps rounding from
// pushing the distance outside 0 to 2. Example: dot 2, q 4, v 1 give c = 2/(2*1) = 1 and distance
// 0.
double cosineDistFromParts(double dot, double q, double v) {
  if (q == 0 || v == 0) return 1;
  double c = dot / (std::sqrt(q) * std::sqrt(v));
  if (c > 1) c = 1;
  if (c < -1) c = -1;
  return 1 - c;
}

// A hit with its row number, which breaks ties: of two hits at the same
// distance the later row counts as farther, so the earlier one keeps its
// place.
struct Hit {
  int64_t id;
  double dist;
  size_t row;
};

// Max-heap order: the farthest hit on top.
bool Farther(const Hit& a, const Hit& b) {
  // The row tie-break makes the order strict for any two distinct rows.
  if (a.dist != b.dist) return a.dist > b.dist;
  return a.row > b.row;
}

// Sift-up: the entry at j rises past its parent at (j-1)/2 while it is farther.
void Up(std::vector<Hit>& h, size_t j) {
  while (j > 0) {
    size_t i = (j - 1) / 2;
    if (!Farther(h[j], h[i])) break;
    std::swap(h[i], h[j]);
    j = i;
  }
}

// Sift-down over the first n entries only, so the drain in searchIdx can leave its finished tail
// alone; the farther child is chosen at each step.
void Down(std::vector<Hit>& h, size_t i, size_t n) {
  for (;;) {
    size_t j = 2 * i + 1;
    if (j >= n) break;
    if (j + 1 < n && Farther(h[j + 1], h[j])) ++j;
    if (!Farther(h[j], h[i])) break;
    std::swap(h[i], h[j]);
    i = j;
  }
}

}  // namespace

std::vector<float> DecodeEmbedding(std::span<const uint8_t> blob) { return DecodeFloat32s(blob); }

std::map<std::string, double> SimilarOpts::groupWeights() const {
  // Only all three at zero means equal weights; timbre 2 with the others at 0 switches rhythm and
  // pitch off.
  if (TimbreWeight == 0 && RhythmWeight == 0 && PitchWeight == 0) {
    return {{"timbre", 1}, {"rhythm", 1}, {"pitch", 1}};
  }
  return {{"timbre", TimbreWeight}, {"rhythm", RhythmWeight}, {"pitch", PitchWeight}};
}

std::vector<int64_t> hitIDs(const std::vector<scored>& hits) {
  std::vector<int64_t> ids;
  ids.reserve(hits.size());
  for (const auto& h : hits) ids.push_back(h.id);
  return ids;
}

std::vector<double> dimWeights(const std::map<std::string, double>& group_weights) {
  std::vector<double> w(kEmbeddingDims, 0.0);
  for (const auto& g : kGroups) {
    auto it = group_weights.find(g.name);
    // A group missing from the map gives 0 to its dimensions.
    double v = it == group_weights.end() ? 0.0 : it->second;
    for (int i = g.from; i < g.to && i < kEmbeddingDims; ++i) w[i] = v;
  }
  return w;
}

bool EmbIndex::Current() const {
  std::shared_lock lock(mu_);
  return loaded_ && !dirty_;
}

EmbIndex::Builder::Builder() {
  ids_.reserve(1024);
  versions_.reserve(1024);
  vecs_.reserve(1024 * kEmbeddingDims);
}

void EmbIndex::Builder::Add(int64_t id, int32_t version, std::span<const uint8_t> blob) {
  // A blob of n*4 bytes holds n floats; the first blob kept fixes dims_ for the whole load.
  if (blob.empty() || blob.size() % 4 != 0) return;
  size_t n = blob.size() / 4;
  if (dims_ == 0) dims_ = n;
  if (n != dims_) return;
  ids_.push_back(id);
  versions_.push_back(version);
  size_t at = vecs_.size();
  vecs_.resize(at + n);
  // Stored floats are little-endian, so a little-endian host copies them as they are and any other
  // host builds each float from its four bytes.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(vecs_.data() + at, blob.data(), blob.size());
  } else {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = blob.data() + i * 4;
      uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      vecs_[at + i] = std::bit_cast<float>(bits);
    }
  }
}

EmbIndex::Builder EmbIndex::RecycleLocked() {
  Builder b;
  // The old buffers are taken only when they are larger than the builder's fresh 1024-row reserve.
  // Either way the index is left empty with dims_ reset.
  if (ids_.capacity() > b.ids_.capacity()) {
    b.ids_ = std::move(ids_);
    b.versions_ = std::move(versions_);
    b.vecs_ = std::move(vecs_);
    b.ids_.clear();
    b.versions_.clear();
    b.vecs_.clear();
  }
  ids_.clear();
  versions_.clear();
  vecs_.clear();
  pos_.clear();
  dims_ = 0;
  return b;
}

void EmbIndex::InstallLocked(Builder&& built) {
  // The position map is built once at the end, at its final size: growing
  // it row by row costs more than reading the rows.
  std::unordered_map<int64_t, size_t> pos;
  pos.reserve(built.ids_.size());
  size_t kept = 0;
  const size_t dims = built.dims_;
  for (size_t r = 0; r < built.ids_.size(); ++r) {
    // Row ids are unique; a repeated one would break the parallel lists.
    if (!pos.try_emplace(built.ids_[r], kept).second) continue;
    if (kept != r) {
      built.ids_[kept] = built.ids_[r];
      built.versions_[kept] = built.versions_[r];
      std::memmove(built.vecs_.data() + kept * dims, built.vecs_.data() + r * dims, dims * sizeof(float));
    }
    ++kept;
  }
  built.ids_.resize(kept);
  built.versions_.resize(kept);
  built.vecs_.resize(kept * dims);
  dims_ = dims;
  ids_ = std::move(built.ids_);
  versions_ = std::move(built.versions_);
  vecs_ = std::move(built.vecs_);
  pos_ = std::move(pos);
  loaded_ = true;
  dirty_ = false;
}

void EmbIndex::InstallLocked(std::span<const Row> rows) {
  Builder b;
  // Goes through Builder, so the same skip rules apply as for a streamed load.
  for (const Row& r : rows) b.Add(r.id, r.version, r.blob);
  InstallLocked(std::move(b));
}

void EmbIndex::markIdxDirty() {
  std::unique_lock lock(mu_);
  dirty_ = true;
}

void EmbIndex::idxUpsert(int64_t id, std::span<const float> vec, int32_t version) {
  std::unique_lock lock(mu_);
  // Does nothing while stale or not loaded: the next load reads the committed state anyway.
  if (!loaded_ || dirty_) return;
  // An empty vector means the row has no embedding, so it is dropped.
  if (vec.empty()) {
    removeLocked(id);
    return;
  }
  if (ids_.empty()) dims_ = vec.size();
  // A vector of another length cannot share the flat array, so the index turns stale instead.
  if (vec.size() != dims_) {
    dirty_ = true;
    return;
  }
  if (auto it = pos_.find(id); it != pos_.end()) {
    size_t r = it->second;
    std::copy(vec.begin(), vec.end(), vecs_.begin() + static_cast<ptrdiff_t>(r * dims_));
    versions_[r] = version;
    return;
  }
  // A new id becomes the last row.
  pos_[id] = ids_.size();
  ids_.push_back(id);
  versions_.push_back(version);
  vecs_.insert(vecs_.end(), vec.begin(), vec.end());
}

void EmbIndex::idxSetVersion(int64_t id, int32_t version) {
  std::unique_lock lock(mu_);
  if (!loaded_ || dirty_) return;
  if (auto it = pos_.find(id); it != pos_.end()) versions_[it->second] = version;
}

void EmbIndex::idxRemove(std::span<const int64_t> ids) {
  std::unique_lock lock(mu_);
  if (!loaded_ || dirty_) return;
  for (int64_t id : ids) removeLocked(id);
}

// Swap-remove: the last row fills the gap and its map entry is updated. For example, ids [7,8,9]
// with 7 removed become [9,8]. This changes row order and so the tie order in searches.
void EmbIndex::removeLocked(int64_t id) {
  auto it = pos_.find(id);
  if (it == pos_.end()) return;
  size_t r = it->second;
  size_t last = ids_.size() - 1;
  if (r != last) {
    ids_[r] = ids_[last];
    versions_[r] = versions_[last];
    std::copy(vecs_.begin() + static_cast<ptrdiff_t>(last * dims_),
              vecs_.begin() + static_cast<ptrdiff_t>((last + 1) * dims_),
              vecs_.begin() + static_cast<ptrdiff_t>(r * dims_));
    pos_[ids_[r]] = r;
  }
  ids_.pop_back();
  versions_.pop_back();
  vecs_.resize(last * dims_);
  pos_.erase(id);
}

std::vector<scored> EmbIndex::searchIdx(std::span<const float> query, int32_t version, int64_t excluded,
                                        const std::unordered_set<int64_t>* allowed,
                                        const std::unordered_set<int64_t>* denied, int k,
                                        std::span<const double> weights) const {
  std::shared_lock lock(mu_);
  const size_t dims = dims_;
  // dims 0 means no vectors are held.
  if (dims == 0 || query.size() != dims || k < 1) return {};
  std::vector<double> w2(dims), w2q(dims);
  double q_norm = 0;
  for (size_t i = 0; i < dims; ++i) {
    // Missing weights count as 1. Precomputing w² and w²q turns weighted cosine, Σw²qx /
    // sqrt(Σw²q² · Σw²x²), into two multiply-adds per dimension.
    double w = i < weights.size() ? weights[i] : 1.0;
    double q = query[i];
    w2[i] = w * w;
    w2q[i] = w2[i] * q;
    q_norm += (w * q) * (w * q);
  }
  std::vector<Hit> heap;
  heap.reserve(static_cast<size_t>(k));
  const size_t kk = static_cast<size_t>(k);
  const float* vecs = vecs_.data();
  for (size_t r = 0; r < ids_.size(); ++r) {
    int64_t id = ids_[r];
    // Skips the excluded id and rows stored in another layout version.
    if (id == excluded || versions_[r] != version) continue;
    if (allowed != nullptr && !allowed->contains(id)) continue;
    if (denied != nullptr && denied->contains(id)) continue;
    const float* v = vecs + r * dims;
    double dot = 0, vn = 0;
    for (size_t i = 0; i < dims; ++i) {
      double x = v[i];
      dot += w2q[i] * x;
      vn += w2[i] * x * x;
    }
    Hit hit{id, cosineDistFromParts(dot, q_norm, vn), r};
    // Once k hits are held, a new hit replaces the farthest only when it is strictly closer, so a
    // later row at equal distance never displaces an earlier one.
    if (heap.size() < kk) {
      heap.push_back(hit);
      Up(heap, heap.size() - 1);
    } else if (hit.dist < heap[0].dist) {
      heap[0] = hit;
      Down(heap, 0, heap.size());
    }
  }
  // Draining moves the farthest hit to slot n each time, so out fills from the back in ascending
  // order.
  std::vector<scored> out(heap.size());
  while (!heap.empty()) {
    size_t n = heap.size() - 1;
    std::swap(heap[0], heap[n]);
    Down(heap, 0, n);
    out[n] = scored{heap[n].id, heap[n].dist};
    heap.pop_back();
  }
  return out;
}

size_t EmbIndex::Size() const {
  std::shared_lock lock(mu_);
  return ids_.size();
}

std::vector<int64_t> EmbIndex::IdsInOrder() const {
  std::shared_lock lock(mu_);
  return ids_;
}

std::vector<float> EmbIndex::VectorOf(int64_t id) const {
  std::shared_lock lock(mu_);
  auto it = pos_.find(id);
  if (it == pos_.end()) return {};
  auto b = vecs_.begin() + static_cast<ptrdiff_t>(it->second * dims_);
  // Returns a copy of the row, or an empty vector when the id is not held.
  return std::vector<float>(b, b + static_cast<ptrdiff_t>(dims_));
}

}  // namespace mt::db
