/*
 * Builds lookup tables from spectrum bins to pitch classes, one for chroma and one for the bass
 * range. Each table is built once per (sample rate, transform size) through its own BinTableCache,
 * and the same reference is returned on every later call.
 */
#include "services/analysis/chroma.h"

#include <cmath>

#include "services/analysis/bin_table_cache.h"

namespace mt::analysis {

int nearestPitchClass(double hz) {
  // 440 Hz gives MIDI 69 and pitch class 9; 261.63 Hz rounds to MIDI 60 and pitch class 0.
  const long midi = std::lround(69.0 + 12.0 * std::log2(hz / 440.0));
  // Adding 12 before the second modulo keeps negative MIDI numbers in 0 to 11: −3 % 12 is −3, +12
  // gives 9.
  return int(((midi % 12) + 12) % 12);
}

const std::vector<int8_t>& chromaBinTable(int rate, int n) {
  // Allocated and never deleted, so the returned references stay valid through static destruction.
  static auto* cache = new BinTableCache<std::vector<int8_t>>();
  return cache->Get(rate, n, [](int r, int size) {
    const size_t half = size > 0 ? size_t(size / 2) : 0;
    std::vector<int8_t> t(half, -1);
    const double w = double(r) / double(size);
    // A bin width of zero or less, as from rate 0, leaves every entry −1 and avoids dividing 55 by
    // it.
    if (w <= 0) return t;
    // At 44,100 Hz and n = 4,096, w is about 10.77 Hz, 55 / w is about 5.11, and the first bin
    // used is 6 (about 64.6 Hz).
    const double first = std::ceil(55.0 / w);
    for (size_t i = 0; i < half; ++i) {
      const double f = double(i) * w;
      if (double(i) < first || f < 27.5 || f > 5000.0) continue;
      t[i] = int8_t(nearestPitchClass(f));
    }
    return t;
  });
}

const std::vector<int8_t>& bassPCTable(int rate, int n) {
  static auto* cache = new BinTableCache<std::vector<int8_t>>();
  return cache->Get(rate, n, [](int r, int size) {
    const size_t half = size > 0 ? size_t(size / 2) : 0;
    std::vector<int8_t> t(half, -1);
    const double w = double(r) / double(size);
    for (size_t i = 0; i < half; ++i) {
      const double f = double(i) * w;
      // At 44,100 Hz and n = 4,096 this marks bins 3 (32.3 Hz) to 20 (215.3 Hz); bin 21 is at
      // 226.1 Hz.
      if (f >= 30.0 && f <= 220.0) t[i] = int8_t(nearestPitchClass(f));
    }
    return t;
  });
}

}  // namespace mt::analysis
