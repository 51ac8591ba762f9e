// Synchronisation: a counting semaphore with cancellable FIFO waits,
// single-flight calls, and the process-wide gates.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/context.h"
#include "base/errors.h"

namespace mt::sync {

class Semaphore;

// One permit of a Semaphore, given back when the Permit goes away.
class Permit {
 public:
  Permit() = default;
  Permit(Permit&& other) noexcept : sem_(std::exchange(other.sem_, nullptr)) {}
  Permit& operator=(Permit&& other) noexcept;
  Permit(const Permit&) = delete;
  Permit& operator=(const Permit&) = delete;
  ~Permit() { Release(); }

  bool Held() const { return sem_ != nullptr; }
  // Gives the permit back early; a no-op when none is held.
  void Release();

 private:
  friend class Semaphore;
  explicit Permit(Semaphore* sem) : sem_(sem) {}
  Semaphore* sem_ = nullptr;
};

// A counting semaphore. Waiters are served strictly in arrival order: a
// permit given back goes to the longest waiter, and TryAcquire never
// overtakes a waiter. A waiter whose context ends leaves the queue without
// taking a permit (and without losing one). A Semaphore must outlive every
// waiter and every Permit of it.
class Semaphore {
 public:
  explicit Semaphore(size_t permits) : available_(permits) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Waits for a permit; the context's error when it ends first.
  Result<void> Acquire(const Context& ctx);
  // Takes a permit when one is free and nobody waits.
  bool TryAcquire();
  void Release();

  // The RAII forms of Acquire and TryAcquire.
  Result<Permit> AcquirePermit(const Context& ctx);
  std::optional<Permit> TryAcquirePermit();

  // Free permits right now (for tests and diagnostics).
  size_t Available() const;
  // Callers queued right now.
  size_t Waiting() const;

 private:
  struct Waiter {
    std::condition_variable cv;
    bool granted = false;
  };
  // Hands free permits to the queue's front; holds mu_.
  void GrantLocked();

  mutable std::mutex mu_;
  size_t available_;
  std::list<std::shared_ptr<Waiter>> queue_;
};

// At most three command-line assistant completions in the whole process.
Semaphore& AssistantGate();
// max(1, processors - 2) analysis passes in the whole process.
Semaphore& AnalysisGate();
// The analysis gate's size for a processor count (0 = unknown, counted as 1).
size_t AnalysisPermits(unsigned processors);

// Concurrent Do calls with the same key share one call of `fn`: the first
// caller runs it, the others wait and receive a copy of its result. Once the
// call returns, the key is free again and the next Do runs `fn` anew. An
// exception from `fn` reaches every caller of that call.
template <class K, class V>
class SingleFlight {
 public:
  struct Shared {
    V value;
    bool shared;  // false for the caller that ran fn
  };

  template <class F>
  Shared Do(const K& key, F&& fn) {
    std::unique_lock lock(mu_);
    if (auto it = calls_.find(key); it != calls_.end()) {
      std::shared_ptr<Call> call = it->second;
      ++call->waiting;
      call->cv.wait(lock, [&] { return call->done; });
      --call->waiting;
      if (call->error) std::rethrow_exception(call->error);
      return {*call->value, true};
    }
    auto call = std::make_shared<Call>();
    calls_.emplace(key, call);
    lock.unlock();
    try {
      V v = std::forward<F>(fn)();
      lock.lock();
      call->value.emplace(v);
      Finish(key, *call);
      return {std::move(v), false};
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      call->error = std::current_exception();
      Finish(key, *call);
      throw;
    }
  }

  // Callers waiting right now for the running call of `key` (for tests).
  size_t Waiting(const K& key) const {
    std::lock_guard lock(mu_);
    auto it = calls_.find(key);
    return it == calls_.end() ? 0 : it->second->waiting;
  }

 private:
  struct Call {
    std::condition_variable cv;
    bool done = false;
    size_t waiting = 0;
    std::optional<V> value;
    std::exception_ptr error;
  };
  void Finish(const K& key, Call& call) {
    call.done = true;
    calls_.erase(key);
    call.cv.notify_all();
  }

  mutable std::mutex mu_;
  std::map<K, std::shared_ptr<Call>> calls_;
};

}  // namespace mt::sync
