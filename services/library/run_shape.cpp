/*
 * Implements the job slot, the ticker and the task group. The slot keeps its running flag and
 * cancel function under one mutex. The ticker waits on a condition variable between ticks, so Stop
 * or a cancel wakes it at once. The group counts detached threads so that Wait can block until
 * none are left.
 */
#include "services/library/run_shape.h"

namespace mt::library {

std::optional<Context> JobSlot::TryBegin() {
  std::lock_guard lock(mu_);
  if (running_) return std::nullopt;
  auto [ctx, cancel] = WithCancel(Background());
  running_ = true;
  cancel_ = std::move(cancel);
  return ctx;
}

void JobSlot::Finish() {
  CancelFunc cancel;
  {
    std::lock_guard lock(mu_);
    running_ = false;
    // The cancel function is taken out under the lock but called after the lock is released, so
    // the token's callbacks run without mu_ held.
    cancel = std::exchange(cancel_, nullptr);
  }
  // Releases the token's state; the job has ended, so nobody waits on it.
  if (cancel) cancel();
}

void JobSlot::Cancel() {
  std::lock_guard lock(mu_);
  if (cancel_) cancel_();
}

bool JobSlot::Running() {
  std::lock_guard lock(mu_);
  return running_;
}

Ticker::Ticker(const Context& ctx, std::chrono::milliseconds interval, std::function<void()> tick) {
  reg_ = ctx.OnCancel([this] {
    std::lock_guard lock(mu_);
    stop_ = true;
    cv_.notify_all();
  });
  thread_ = std::thread([this, interval, tick = std::move(tick)] {
    std::unique_lock lock(mu_);
    for (;;) {
      if (cv_.wait_for(lock, interval, [&] { return stop_; })) return;
      // The lock is released around tick so that Stop and the cancel callback can set stop_ while
      // a tick runs.
      lock.unlock();
      tick();
      lock.lock();
    }
  });
}

void Ticker::Stop() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  reg_.Reset();
}

void TaskGroup::Go(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  std::thread([this, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;  // what the task holds goes before the group may go
    std::lock_guard lock(mu_);
    // The last task to end wakes Wait. Tasks started after running_ reaches 0 raise it again.
    if (--running_ == 0) cv_.notify_all();
  }).detach();
}

void TaskGroup::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace mt::library
