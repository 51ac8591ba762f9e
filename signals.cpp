#include "signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace mt::app {
namespace {
sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Libraries may start threads before main (the web view's script engine
// does), and those threads do not block the signals. A signal that lands on
// one of them is handed on to the watcher, which blocks it and waits for it.
pthread_t watcher;
std::atomic<bool> watcher_ready{false};
std::atomic<int> early_signal{0};

void ForwardToWatcher(int sig) {
  early_signal.store(sig);  // seen by a watcher that has not started waiting
  if (watcher_ready.load()) pthread_kill(watcher, sig);
}
}  // namespace

void BlockTerminationSignals() {
  sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction forward {};
  forward.sa_handler = ForwardToWatcher;
  sigemptyset(&forward.sa_mask);
  forward.sa_flags = SA_RESTART;
  sigaction(SIGINT, &forward, nullptr);
  sigaction(SIGTERM, &forward, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void StartSignalWatcher(std::function<void()> on_signal) {
  std::thread([on_signal = std::move(on_signal)] {
    watcher = pthread_self();
    watcher_ready.store(true);
    if (early_signal.load() == 0) {
      sigset_t set = TerminationSet();
      int sig = 0;
      while (sigwait(&set, &sig) != 0) {
      }
    }
    on_signal();
  }).detach();
}

}  // namespace mt::app
