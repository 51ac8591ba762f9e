/*
 * Computes cepstral coefficients from a magnitude spectrum. Each filterbank band's energy over the
 * squared magnitudes is taken to a floored natural log, then projected on a cosine basis. dctBasis
 * builds that basis once per (coefficients, inputs) pair and keeps it for the process's life.
 * melFilterRanges precomputes each filter's nonzero span so mfccInto can skip zero weights, and
 * mfcc is the allocating wrapper around mfccInto.
 */
#include "services/analysis/mfcc.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <shared_mutex>
#include <utility>

namespace mt::analysis {

using Basis = std::vector<std::vector<double>>;

const Basis& dctBasis(int coefficients, int inputs) {
  using Key = std::pair<int, int>;
  static std::shared_mutex mu;
  // The map is never deleted, so references returned from it stay valid for the rest of the
  // program.
  static auto* cache = new std::map<Key, std::unique_ptr<const Basis>>();
  const Key key{coefficients, inputs};
  {
    std::shared_lock lock(mu);
    // Readers share the lock, so lookups of an existing basis run concurrently.
    if (auto it = cache->find(key); it != cache->end()) return *it->second;
  }
  // Negative counts clamp to an empty basis. The basis is built outside the lock, so two threads
  // may both build the same key.
  auto basis = std::make_unique<Basis>(size_t(std::max(coefficients, 0)), std::vector<double>(size_t(std::max(inputs, 0))));
  for (int i = 0; i < coefficients; ++i) {
    for (int j = 0; j < inputs; ++j) {
      (*basis)[size_t(i)][size_t(j)] = std::cos(std::numbers::pi * double(i) * (double(j) + 0.5) / double(inputs));
    }
  }
  std::unique_lock lock(mu);
  // try_emplace keeps an entry that another thread stored first, and this build is then discarded;
  // map nodes never move, so the returned reference stays stable.
  return *cache->try_emplace(key, std::move(basis)).first->second;
}

MelFilterRanges melFilterRanges(const MelFilterbank& filterbank) {
  MelFilterRanges r;
  for (const auto& filter : filterbank) {
    size_t first = 0;
    while (first < filter.size() && filter[first] == 0) ++first;
    size_t last = filter.size();
    while (last > first && filter[last - 1] == 0) --last;
    r.emplace_back(first, last);
  }
  return r;
}

void mfccInto(std::vector<double>& out, std::span<const double> m, const MelFilterbank& filterbank,
              int coefficients, const MelFilterRanges* ranges) {
  const int bands = int(filterbank.size());
  // At most a few dozen bands: a small buffer on the stack.
  double logs[128];
  std::vector<double> heap;
  double* l = logs;
  // More than 128 bands spill to a heap buffer.
  if (bands > 128) {
    heap.resize(size_t(bands));
    l = heap.data();
  }
  for (int b = 0; b < bands; ++b) {
    const auto& filter = filterbank[size_t(b)];
    // Bins past the shorter of the filter and the spectrum are ignored.
    const size_t len = std::min(filter.size(), m.size());
    // Weights outside the triangle are 0 and add exactly nothing.
    size_t first = 0, last = len;
    if (ranges != nullptr && size_t(b) < ranges->size()) {
      // Clamping both ends to len keeps first ≤ last for ranges from melFilterRanges; a band with
      // no entry uses the full length.
      first = std::min((*ranges)[size_t(b)].first, len);
      last = std::min((*ranges)[size_t(b)].second, len);
    }
    double e = 0;
    for (size_t j = first; j < last; ++j) e += filter[j] * m[j] * m[j];
    // The floor keeps a silent band finite: log(1e-12) ≈ −27.6.
    l[b] = std::log(std::max(e, 1e-12));
  }
  const Basis& basis = dctBasis(coefficients, bands);
  out.assign(size_t(std::max(coefficients, 0)), 0.0);
  for (int i = 0; i < coefficients; ++i) {
    double c = 0;
    for (int b = 0; b < bands; ++b) c += l[b] * basis[size_t(i)][size_t(b)];
    out[size_t(i)] = c;
  }
}

std::vector<double> mfcc(std::span<const double> m, const MelFilterbank& filterbank, int coefficients) {
  std::vector<double> out;
  mfccInto(out, m, filterbank, coefficients);
  return out;
}

}  // namespace mt::analysis
