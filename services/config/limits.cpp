/*
 * Derives worker counts from the processor count and applies the caps to stored counts.
 */
#include "services/config/limits.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace mt::config {

int64_t ProcessorCount() {
  // Computed once, on the first call, from the affinity mask, so a restricted CPU set is counted
  // as such. The fallback, hardware_concurrency, may return 0, hence the floor of 1.
  static const int64_t count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
      int n = CPU_COUNT(&set);
      if (n > 0) return static_cast<int64_t>(n);
    }
    return std::max<int64_t>(1, std::thread::hardware_concurrency());
  }();
  return count;
}

// Example: 12 processors give 10, capped at 6; 2 processors give 0, raised to 1.
int64_t AutomaticAnalysisWorkers(int64_t processors) { return std::clamp<int64_t>(processors - 2, 1, 6); }

int64_t AutomaticTagWorkers(int64_t processors) { return std::clamp<int64_t>(processors - 2, 1, 8); }

int64_t DefaultAnalysisWorkers() { return AutomaticAnalysisWorkers(ProcessorCount()); }

int64_t DefaultTagWorkers() { return AutomaticTagWorkers(ProcessorCount()); }

int64_t EffectiveCount(int64_t stored, int64_t automatic, int64_t max) {
  // A stored 0 or a negative value means automatic; a stored 1000 with a max of 256 gives 256.
  if (stored > 0) return std::min(stored, max);
  return automatic;
}

int64_t ClampCount(int64_t n, int64_t max) { return std::clamp<int64_t>(n, 0, max); }

}  // namespace mt::config
