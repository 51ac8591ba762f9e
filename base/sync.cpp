#include "base/sync.h"

#include <algorithm>
#include <thread>

namespace mt::sync {

Permit& Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    Release();
    sem_ = std::exchange(other.sem_, nullptr);
  }
  return *this;
}

void Permit::Release() {
  if (Semaphore* s = std::exchange(sem_, nullptr)) s->Release();
}

Result<void> Semaphore::Acquire(const Context& ctx) {
  std::unique_lock lock(mu_);
  if (queue_.empty() && available_ > 0) {
    --available_;
    return {};
  }
  if (auto err = ctx.Err()) return Fail(*err);

  auto me = std::make_shared<Waiter>();
  auto pos = queue_.insert(queue_.end(), me);
  lock.unlock();
  // Registered without our lock held: on a context already cancelled the
  // callback runs at once and takes the lock.
  CancelRegistration reg = ctx.OnCancel([this, me] {
    std::lock_guard g(mu_);
    me->cv.notify_all();
  });
  const auto deadline = ctx.Deadline();
  std::optional<Error> failure;
  lock.lock();
  while (!me->granted) {
    if (auto err = ctx.Err()) {
      failure = std::move(err);
      break;
    }
    if (deadline) {
      me->cv.wait_until(lock, *deadline);
    } else {
      me->cv.wait(lock);
    }
  }
  if (failure) {
    // Leaving the queue may put a waiter behind us at the front with
    // permits free (a permit of ours was never taken, so none is lost).
    queue_.erase(pos);
    GrantLocked();
  }
  lock.unlock();
  reg.Reset();  // outside the lock: the callback takes mu_
  if (failure) return Fail(std::move(*failure));
  return {};
}

bool Semaphore::TryAcquire() {
  std::lock_guard lock(mu_);
  if (!queue_.empty() || available_ == 0) return false;
  --available_;
  return true;
}

void Semaphore::Release() {
  std::lock_guard lock(mu_);
  ++available_;
  GrantLocked();
}

void Semaphore::GrantLocked() {
  while (available_ > 0 && !queue_.empty()) {
    std::shared_ptr<Waiter> w = std::move(queue_.front());
    queue_.pop_front();
    --available_;
    w->granted = true;
    w->cv.notify_all();
  }
}

Result<Permit> Semaphore::AcquirePermit(const Context& ctx) {
  if (auto r = Acquire(ctx); !r) return Fail(r.error());
  return Permit(this);
}

std::optional<Permit> Semaphore::TryAcquirePermit() {
  if (!TryAcquire()) return std::nullopt;
  return Permit(this);
}

size_t Semaphore::Available() const {
  std::lock_guard lock(mu_);
  return available_;
}

size_t Semaphore::Waiting() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

size_t AnalysisPermits(unsigned processors) {
  long n = static_cast<long>(std::max(processors, 1u)) - 2;
  return static_cast<size_t>(std::max(n, 1L));
}

Semaphore& AssistantGate() {
  static Semaphore gate(3);
  return gate;
}

Semaphore& AnalysisGate() {
  static Semaphore gate(AnalysisPermits(std::thread::hardware_concurrency()));
  return gate;
}

}  // namespace mt::sync
