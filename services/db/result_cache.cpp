/*
 * Under the mutex, a new version clears every entry, and a hit needs both the key and the stored
 * type to match. The computation runs unlocked. Its result is stored only if the version has not
 * moved meanwhile.
 */
#include "services/db/result_cache.h"

namespace mt::db {

Result<ResultCache::Erased> ResultCache::getOrCompute(const std::string& key, int64_t version,
                                                      std::type_index type,
                                                      const std::function<Result<Erased>()>& compute) {
  if (version == 0) return compute();
  {
    std::lock_guard lock(mu_);
    if (version == version_) {
      auto it = entries_.find(key);
      if (it != entries_.end() && it->second.type == type) return it->second.value;
    } else {
      entries_.clear();
      version_ = version;
    }
  }
  auto r = compute();
  if (!r) return r;
  std::lock_guard lock(mu_);
  if (version_ == version) entries_.insert_or_assign(key, Entry{type, *r});
  return r;
}

}  // namespace mt::db
