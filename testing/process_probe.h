// Watching processes from tests.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace mt::testing {

// True when the process no longer runs: gone, or a zombie that nobody reaps
// (a container's init may leave orphans unreaped).
bool ProcessGone(pid_t pid);

// Waits up to `limit` for ProcessGone.
bool ProcessGoneWithin(pid_t pid, std::chrono::milliseconds limit);

}  // namespace mt::testing
