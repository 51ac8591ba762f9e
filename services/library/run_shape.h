// The pieces every long job of the library is made of: the single-flight
// job slot (running flag and cancel function under one lock), the hand-over
// queues between the tasks of a run that give up on cancel, the progress
// ticker, and the group of background tasks the service waits for when it
// goes away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/context.h"

namespace mt::library {

// One kind of job: at most one runs at a time.
class JobSlot {
 public:
  // Sets the running flag and returns a fresh token when idle; nullopt
  // when a job of this kind runs already.
  std::optional<Context> TryBegin();
  // Clears the flag and forgets the cancel function (the job's task calls
  // it when it ends, by any way).
  void Finish();
  // Cancels the running job; idempotent, nothing when idle.
  void Cancel();
  bool Running();

 private:
  std::mutex mu_;
  bool running_ = false;
  CancelFunc cancel_;
};

// A queue between two tasks of a run. Capacity 0 is a hand-over: a send
// waits until a receiver is ready to take the item. Every wait gives up as
// soon as the run's token is cancelled.
template <class T>
class Chan {
 public:
  // With `drain_on_cancel`, receivers still get what was sent before a
  // cancel; sends give up on cancel either way.
  Chan(const Context& ctx, size_t capacity, bool drain_on_cancel = false)
      : capacity_(capacity), drain_(drain_on_cancel) {
    reg_ = ctx.OnCancel([this] {
      std::lock_guard lock(mu_);
      cancelled_ = true;
      cv_.notify_all();
    });
  }
  Chan(const Chan&) = delete;
  Chan& operator=(const Chan&) = delete;
  ~Chan() { reg_.Reset(); }

  // False when the run was cancelled or the queue closed before the item
  // was taken in.
  bool Send(T item) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return cancelled_ || closed_ || hasRoom(); });
    if (cancelled_ || closed_) return false;
    items_.push_back(std::move(item));
    cv_.notify_all();
    return true;
  }
  // The next item; nullopt once the queue is closed and drained, or the run
  // was cancelled.
  std::optional<T> Recv() {
    std::unique_lock lock(mu_);
    ++receivers_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return cancelled_ || !items_.empty() || closed_; });
    --receivers_;
    if (items_.empty() || (cancelled_ && !drain_)) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    cv_.notify_all();
    return item;
  }
  // No more sends; receivers drain what is queued.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  bool hasRoom() const {
    if (capacity_ == 0) return items_.size() < receivers_;
    return items_.size() < capacity_;
  }

  const size_t capacity_;
  const bool drain_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  size_t receivers_ = 0;
  bool closed_ = false;
  bool cancelled_ = false;
  CancelRegistration reg_;
};

// Calls `tick` every `interval` on a task of its own until Stop or the
// token's cancel; Stop returns once the task has ended, so nothing ticks
// after it.
class Ticker {
 public:
  Ticker(const Context& ctx, std::chrono::milliseconds interval, std::function<void()> tick);
  ~Ticker() { Stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  void Stop();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  CancelRegistration reg_;
  std::thread thread_;
};

// The background tasks of one service. The service waits for them when it
// goes away (in the program it lives until the process ends; tests build
// and drop services).
class TaskGroup {
 public:
  ~TaskGroup() { Wait(); }
  void Go(std::function<void()> fn);
  void Wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
};

}  // namespace mt::library
