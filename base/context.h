// Contexts carry a deadline and a cancel signal down a call chain: to HTTP
// calls, child processes and every blocking wait in base/.
//
// A Context is a cheap copyable handle to shared state. Background() never
// ends. WithCancel, WithTimeout and WithDeadline derive a child that ends
// when its CancelFunc is called, when its deadline passes, or when any
// ancestor ends, whichever comes first; the child's deadline is the earliest
// of the chain. Once ended, a context stays ended with one reason:
// kCanceled or kDeadlineExceeded.
//
// Deadlines are checked lazily: no timer thread runs. Err() compares the
// deadline with the clock, and every blocking wait of base/ waits with
// wait_until(Deadline()) and registers OnCancel to wake up on a cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/errors.h"

namespace mt {

inline constexpr ErrorKind kCanceled{"context canceled"};
inline constexpr ErrorKind kDeadlineExceeded{"context deadline exceeded"};

using Clock = std::chrono::steady_clock;

// Ends the context it came with (and its descendants) with kCanceled.
// Calling it again, or after the context ended, does nothing. Callers call
// it when done with the context, so that its parent forgets it.
using CancelFunc = std::function<void()>;

namespace detail {
struct ContextState;
}

// The registration of an OnCancel callback. Destroying it (or Reset) removes
// the callback; when the callback is running on another thread at that
// moment, the destructor waits until it has returned, so a callback may
// capture locals by reference. For that reason a registration must not be
// destroyed while holding a lock that its callback takes.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&& other) noexcept;
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration() { Reset(); }

  void Reset();

 private:
  friend class Context;
  friend struct detail::ContextState;
  CancelRegistration(std::shared_ptr<detail::ContextState> state, uint64_t id)
      : state_(std::move(state)), id_(id) {}

  std::shared_ptr<detail::ContextState> state_;
  uint64_t id_ = 0;
};

class Context {
 public:
  // The background context.
  Context() = default;

  // Why the context ended, or nullopt while it runs.
  std::optional<Error> Err() const;
  bool Done() const { return Err().has_value(); }
  // The effective deadline: the earliest of this context and its ancestors.
  std::optional<Clock::time_point> Deadline() const;

  // Calls `fn` once when the context is cancelled (by its own CancelFunc or
  // an ancestor's). On a context already cancelled, `fn` runs at once on
  // the calling thread. Passing a deadline does not call `fn`: waiters wait
  // until Deadline() themselves. `fn` must not block.
  [[nodiscard]] CancelRegistration OnCancel(std::function<void()> fn) const;

 private:
  friend struct ContextFactory;
  explicit Context(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ContextState> state_;  // null for Background
};

struct ContextAndCancel {
  Context ctx;
  CancelFunc cancel;
};

Context Background();
ContextAndCancel WithCancel(const Context& parent);
ContextAndCancel WithDeadline(const Context& parent, Clock::time_point deadline);
ContextAndCancel WithTimeout(const Context& parent, Clock::duration timeout);

// Sleeps for `d` unless the context ends first; true when the full time
// passed, false when the context ended.
bool SleepFor(const Context& ctx, Clock::duration d);

}  // namespace mt
