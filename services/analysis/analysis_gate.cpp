#include "services/analysis/analysis_gate.h"

#include <thread>

#include "base/context.h"

namespace mt::analysis {

int maxDSPConcurrency() {
  static const int k = int(sync::AnalysisPermits(std::thread::hardware_concurrency()));
  return k;
}

void runGated(const std::function<void()>& task) { runGated(sync::AnalysisGate(), task); }

void runGated(sync::Semaphore& gate, const std::function<void()>& task) {
  // The background context never ends, so the wait always ends with a slot.
  auto permit = gate.AcquirePermit(Background());
  task();
}

}  // namespace mt::analysis
