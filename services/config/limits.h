// The ranges and defaults of the numeric settings, and the automatic worker
// counts derived from the processor count.
#pragma once

#include <cstdint>

namespace mt::config {

inline constexpr int64_t kMaxAnalysisWorkers = 256;
inline constexpr int64_t kMaxTagWorkers = 64;
inline constexpr int64_t kMaxTagBatchSize = 100;
inline constexpr int64_t kDefaultTagBatchSize = 24;

// The number of logical processors this process may run on, counted once at
// the first call (at least 1).
int64_t ProcessorCount();

// Automatic counts for `processors` logical processors: processors - 2,
// at least 1, at most 6 for analysis and 8 for tagging.
int64_t AutomaticAnalysisWorkers(int64_t processors);
int64_t AutomaticTagWorkers(int64_t processors);

// The automatic counts for this process's processors.
int64_t DefaultAnalysisWorkers();
int64_t DefaultTagWorkers();

// The effective value of a stored count: the stored value when above 0,
// capped at the maximum; else the automatic (or fixed) default.
int64_t EffectiveCount(int64_t stored, int64_t automatic, int64_t max);

// A count as a setter stores it: clamped into 0..max.
int64_t ClampCount(int64_t n, int64_t max);

}  // namespace mt::config
