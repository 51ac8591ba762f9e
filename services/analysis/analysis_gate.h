// The process-wide gate of heavy analysis passes: at most
// maxDSPConcurrency() passes run at once in the whole process, whichever
// library asks. Waiters are admitted in arrival order.
//
// A pass is run on a thread of its own that waits for its slot; never run
// one on a worker pool whose workers may themselves wait for passes (a
// worker waiting on its own queued pass would never be served).
#pragma once

#include <functional>

#include "base/sync.h"

namespace mt::analysis {

// max(1, P − 2) for P logical processors, fixed for the process's life.
int maxDSPConcurrency();

// Runs `task` while holding one slot of the process-wide gate, waiting
// first while all slots are taken; the slot is given back when the task
// ends, also by an exception.
void runGated(const std::function<void()>& task);
// The same on another gate (tests inject their own size).
void runGated(sync::Semaphore& gate, const std::function<void()>& task);

}  // namespace mt::analysis
