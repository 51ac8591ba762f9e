/*
 * Leases put connections back on idle_. Checkout reuses an idle connection, opens a new one while
 * under max_open_, or waits on the condition variable. Close waits until every counted connection
 * is idle. open_count_ includes connections being opened, so the limit holds while the opener runs
 * unlocked.
 */
#include "services/db/pool.h"

namespace mt::db {

Lease& Lease::operator=(Lease&& o) noexcept {
  if (this != &o) {
    // Gives back the connection already held, so assigning over a live lease leaves it in the
    // pool.
    Release();
    pool_ = std::exchange(o.pool_, nullptr);
    conn_ = std::move(o.conn_);
  }
  return *this;
}

void Lease::Release() {
  // pool_ is cleared first, so a later Release or the destructor does nothing.
  if (pool_ != nullptr) std::exchange(pool_, nullptr)->GiveBack(std::move(conn_));
}

Result<Lease> Pool::Checkout() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (closed_) return Fail(Error(kClosed));
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(conn));
    }
    if (open_count_ < max_open_) break;
    cv_.wait(lock);
  }
  ++open_count_;
  // The slot is reserved by the increment; the opener runs unlocked so other threads can proceed.
  lock.unlock();
  auto conn = open_();
  if (!conn) {
    lock.lock();
    --open_count_;
    // Wakes waiters so one can use the freed slot, and so Close sees the lower count.
    cv_.notify_all();
    return Fail(conn.error());
  }
  return Lease(this, std::make_unique<Conn>(std::move(*conn)));
}

void Pool::GiveBack(std::unique_ptr<Conn> conn) {
  std::lock_guard lock(mu_);
  idle_.push_back(std::move(conn));
  cv_.notify_all();
}

Result<void> Pool::Close() {
  std::unique_lock lock(mu_);
  // A second call finds nothing to close.
  if (closed_ && open_count_ == 0) return {};
  closed_ = true;
  cv_.notify_all();
  cv_.wait(lock, [&] { return idle_.size() == open_count_; });
  auto idle = std::move(idle_);
  idle_.clear();
  open_count_ = 0;
  lock.unlock();
  Result<void> first;
  for (auto& c : idle) {
    auto r = c->Close();
    // Keeps only the first error; later closes still run.
    if (!r && first) first = r;
  }
  return first;
}

}  // namespace mt::db
