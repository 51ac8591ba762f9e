#include "base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace mt {

namespace detail {

struct ContextState : std::enable_shared_from_this<ContextState> {
  std::optional<Clock::time_point> deadline;  // effective: earliest of the chain

  std::mutex mu;
  std::condition_variable firing_done;
  std::optional<Error> err;
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t next_id = 1;
  bool firing = false;
  std::thread::id firing_thread;
  CancelRegistration parent_link;  // our callback on the parent

  bool DeadlinePassed() const { return deadline && Clock::now() >= *deadline; }

  // Ends the state with `why`, unless it already ended. Callbacks run
  // outside the lock, so that they may take locks of their own.
  void Cancel(const Error& why) {
    std::vector<std::function<void()>> run;
    CancelRegistration link;
    {
      std::lock_guard lock(mu);
      if (err) return;
      // A deadline that passed before the cancel is the reason, as it
      // would be with a timer that fired on time.
      err = DeadlinePassed() ? Error(kDeadlineExceeded) : why;
      for (auto& [id, fn] : callbacks) run.push_back(std::move(fn));
      callbacks.clear();
      firing = true;
      firing_thread = std::this_thread::get_id();
      link = std::move(parent_link);
    }
    for (auto& fn : run) fn();
    {
      std::lock_guard lock(mu);
      firing = false;
    }
    firing_done.notify_all();
    // `link` is released here, outside our lock: the parent forgets us.
  }

  void Remove(uint64_t id) {
    std::unique_lock lock(mu);
    if (callbacks.erase(id) > 0) return;
    // Already taken by a Cancel: wait until it has run, unless this is the
    // firing thread itself (a callback dropping its own registration).
    if (firing && firing_thread != std::this_thread::get_id()) {
      firing_done.wait(lock, [&] { return !firing; });
    }
  }
};

}  // namespace detail

struct ContextFactory {
  static Context Make(std::shared_ptr<detail::ContextState> state) { return Context(std::move(state)); }
  static const std::shared_ptr<detail::ContextState>& State(const Context& c) { return c.state_; }
};

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {
  other.id_ = 0;
}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    Reset();
    state_ = std::move(other.state_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void CancelRegistration::Reset() {
  if (state_) {
    auto state = std::move(state_);
    state->Remove(id_);
  }
  id_ = 0;
}

std::optional<Error> Context::Err() const {
  if (!state_) return std::nullopt;
  {
    std::lock_guard lock(state_->mu);
    if (state_->err) return state_->err;
  }
  if (state_->DeadlinePassed()) return Error(kDeadlineExceeded);
  return std::nullopt;
}

std::optional<Clock::time_point> Context::Deadline() const {
  if (!state_) return std::nullopt;
  return state_->deadline;
}

CancelRegistration Context::OnCancel(std::function<void()> fn) const {
  if (!state_) return {};  // Background is never cancelled
  {
    std::lock_guard lock(state_->mu);
    if (!state_->err) {
      uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(fn));
      return CancelRegistration(state_, id);
    }
  }
  fn();
  return {};
}

Context Background() { return Context(); }

namespace {

ContextAndCancel Derive(const Context& parent, std::optional<Clock::time_point> deadline) {
  auto state = std::make_shared<detail::ContextState>();
  state->deadline = parent.Deadline();
  if (deadline && (!state->deadline || *deadline < *state->deadline)) state->deadline = deadline;

  // The parent holds only a weak link, so a forgotten child is freed.
  std::weak_ptr<detail::ContextState> weak = state;
  // Raw: the callback only runs inside the parent's own Cancel.
  detail::ContextState* parent_state = ContextFactory::State(parent).get();
  CancelRegistration link = parent.OnCancel([weak, parent_state] {
    if (auto child = weak.lock()) {
      std::optional<Error> why;
      {
        std::lock_guard lock(parent_state->mu);
        why = parent_state->err;
      }
      child->Cancel(why ? *why : Error(kCanceled));
    }
  });
  {
    std::lock_guard lock(state->mu);
    if (!state->err) state->parent_link = std::move(link);
  }
  // `link` (if the parent had already ended) is released here, unlocked.

  CancelFunc cancel = [weak] {
    if (auto s = weak.lock()) s->Cancel(Error(kCanceled));
  };
  return {ContextFactory::Make(std::move(state)), std::move(cancel)};
}

}  // namespace

ContextAndCancel WithCancel(const Context& parent) { return Derive(parent, std::nullopt); }

ContextAndCancel WithDeadline(const Context& parent, Clock::time_point deadline) {
  return Derive(parent, deadline);
}

ContextAndCancel WithTimeout(const Context& parent, Clock::duration timeout) {
  return Derive(parent, Clock::now() + timeout);
}

bool SleepFor(const Context& ctx, Clock::duration d) {
  const auto until = Clock::now() + d;
  auto stop = until;
  if (auto dl = ctx.Deadline(); dl && *dl < stop) stop = *dl;
  std::mutex mu;
  std::condition_variable cv;
  auto reg = ctx.OnCancel([&] {
    std::lock_guard lock(mu);
    cv.notify_all();
  });
  bool slept = false;
  {
    std::unique_lock lock(mu);
    while (!ctx.Err()) {
      if (Clock::now() >= until) {
        slept = true;
        break;
      }
      cv.wait_until(lock, stop);
    }
  }
  // `reg` goes after the lock is released: its callback takes `mu`.
  return slept;
}

}  // namespace mt
