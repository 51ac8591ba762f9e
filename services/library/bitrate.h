// Probing of sample headers for the bitrate backfill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/db/work_queues.h"

namespace mt::library {

// One entry per id, in order, probed by `workers` tasks: the probe's
// bitrate and total duration, or 0 and 0 when the probe fails.
std::vector<db::BitrateBackfill> probeBatch(const std::vector<int64_t>& ids, const std::vector<std::string>& paths,
                                               int workers);

}  // namespace mt::library
