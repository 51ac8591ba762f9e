// A process-wide table of values built once per (sample rate, transform
// size) and never changed: the same stored value on every call, safe from
// any thread. Two threads that miss at once may both build; the first
// stored copy is kept (both are equal).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace mt::analysis {

template <class T>
class BinTableCache {
 public:
  template <class Build>
  const T& Get(int rate, int n, Build&& build) {
    const std::pair<int, int> key{rate, n};
    {
      std::shared_lock lock(mu_);
      if (auto it = tables_.find(key); it != tables_.end()) return *it->second;
    }
    auto table = std::make_unique<const T>(build(rate, n));
    std::unique_lock lock(mu_);
    return *tables_.try_emplace(key, std::move(table)).first->second;
  }

 private:
  std::shared_mutex mu_;
  std::map<std::pair<int, int>, std::unique_ptr<const T>> tables_;
};

}  // namespace mt::analysis
