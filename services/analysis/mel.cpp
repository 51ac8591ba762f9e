/*
 * Builds triangular mel filterbanks and caches them per (rate, size, bands), so callers with the
 * same key share one read-only bank. Lookups take a shared lock. A miss builds the bank with no
 * lock held and then inserts it under an exclusive lock.
 */
#include "services/analysis/mel.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>

namespace mt::analysis {

double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

MelFilterbank computeMelFilterbank(int rate, int n, int bands) {
  if (bands <= 0 || n <= 0) return {};
  const double lo = hzToMel(0);
  const double hi = hzToMel(double(rate) / 2.0);
  std::vector<double> e(size_t(bands) + 2);
  // B + 2 edges equally spaced in mel and converted back to Hz. With B = 1 at rate 22,050, the
  // edges are 0 Hz, the mel midpoint, and 11,025 Hz.
  for (int i = 0; i < bands + 2; ++i) e[size_t(i)] = melToHz(lo + double(i) * (hi - lo) / double(bands + 1));
  const double w = double(rate) / double(n);
  const size_t half = size_t(n / 2);
  MelFilterbank fb(size_t(bands), std::vector<double>(half, 0.0));
  for (size_t b = 0; b < size_t(bands); ++b) {
    for (size_t j = 0; j < half; ++j) {
      const double f = double(j) * w;
      double v = 0;
      // The rising side runs from e[b] to e[b+1] and the falling side to e[b+2]. The strict
      // inequalities stop a zero-width side (equal edges, as when rate is 0) from dividing by
      // zero.
      if (e[b] <= f && f <= e[b + 1] && e[b] < e[b + 1]) {
        v = (f - e[b]) / (e[b + 1] - e[b]);
      } else if (e[b + 1] < f && f <= e[b + 2] && e[b + 1] < e[b + 2]) {
        v = (e[b + 2] - f) / (e[b + 2] - e[b + 1]);
      }
      fb[b][j] = v;
    }
  }
  return fb;
}

const MelFilterbank& melFilterbank(int rate, int n, int bands) {
  using Key = std::tuple<int, int, int>;
  static std::shared_mutex mu;
  // The map is never freed, so returned references stay valid even through static destruction at
  // exit.
  static auto* cache = new std::map<Key, std::unique_ptr<const MelFilterbank>>();
  const Key key{rate, n, bands};
  {
    std::shared_lock lock(mu);
    if (auto it = cache->find(key); it != cache->end()) return *it->second;
  }
  auto built = std::make_unique<const MelFilterbank>(computeMelFilterbank(rate, n, bands));
  std::unique_lock lock(mu);
  // If another thread inserted the same key between the two locks, try_emplace keeps the first
  // bank and drops this one, so every caller sees one reference per key.
  return *cache->try_emplace(key, std::move(built)).first->second;
}

}  // namespace mt::analysis
