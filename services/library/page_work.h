// The pieces the analysis, embedding and tagging runs share: one page of
// work spread over worker tasks, the list of results waiting to be stored,
// and the sending of a progress record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "services/emitter.h"
#include "services/library/run_shape.h"

namespace mt::library {

template <class P>
void SendRecord(const services::Emitter& emit, std::string_view name, const P& record) {
  json::Writer w;
  w.Value(record);
  emit(name, w.Take());
}

// Hands `items`, in order, to `workers` tasks through a hand-over without a
// buffer, so at most one item per worker is in work. Once `ctx` ends no
// further item is handed out, and an item a worker has just taken is
// dropped. Returns when every worker has ended.
template <class T, class Work>
void WorkPage(const Context& ctx, int64_t workers, std::vector<T> items, Work work) {
  Chan<T> queue(ctx, 0);
  {
    std::vector<std::jthread> tasks;
    for (int64_t i = 0; i < std::max<int64_t>(workers, 1); ++i) {
      tasks.emplace_back([&] {
        while (auto item = queue.Recv()) {
          if (ctx.Done()) return;
          work(*item);
        }
      });
    }
    for (auto& item : items) {
      if (ctx.Done() || !queue.Send(std::move(item))) break;
    }
    queue.Close();
  }  // joins the workers
}

// Results waiting to be stored, behind one lock. A list that reaches
// `threshold` is stored at once, under the lock, so at most one store runs
// at a time. The first failed store is kept, `on_failure` is called (the
// run stops handing out work) and every later result is dropped: its rows
// stay pending for a later run.
template <class T>
class PendingSaves {
 public:
  using Store = std::function<Result<void>(const std::vector<T>&)>;
  PendingSaves(size_t threshold, Store store, std::function<void()> on_failure)
      : threshold_(threshold), store_(std::move(store)), on_failure_(std::move(on_failure)) {}

  void Add(std::vector<T> items) {
    std::lock_guard lock(mu_);
    for (auto& item : items) {
      if (failure_) return;
      list_.push_back(std::move(item));
      if (list_.size() >= threshold_) storeLocked();
    }
  }
  void Add(T item) {
    std::vector<T> one;
    one.push_back(std::move(item));
    Add(std::move(one));
  }
  // Stores what waits.
  void Flush() {
    std::lock_guard lock(mu_);
    if (!list_.empty() && !failure_) storeLocked();
  }
  // Another write of the run, under the same lock and with the same
  // failure rule.
  void Write(const std::function<Result<void>()>& write) {
    std::lock_guard lock(mu_);
    if (failure_) return;
    if (auto r = write(); !r) fail(r.error());
  }
  std::optional<Error> Failure() {
    std::lock_guard lock(mu_);
    return failure_;
  }

 private:
  void storeLocked() {
    auto r = store_(list_);
    if (!r) fail(r.error());
    list_.clear();
  }
  void fail(const Error& e) {
    failure_ = e;
    on_failure_();
  }

  const size_t threshold_;
  Store store_;
  std::function<void()> on_failure_;
  std::mutex mu_;
  std::vector<T> list_;
  std::optional<Error> failure_;
};

}  // namespace mt::library
