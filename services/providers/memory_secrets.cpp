/*
 * Keeps keys in a map behind a mutex as an in-memory Secrets, with switches that make every call
 * fail as unavailable or make Put refuse one provider.
 */
#include <utility>

#include "services/providers/secrets.h"

namespace mt::providers {

Result<std::map<std::string, std::string>> MemorySecrets::LoadAll() {
  std::lock_guard lock(mu_);
  // Each call checks availability first, so a disabled store fails with kNoSecretStorage before
  // touching the map.
  if (!available_) return Fail(Error(kNoSecretStorage));
  return entries_;
}

Result<void> MemorySecrets::Put(const std::string& provider, const std::string& key) {
  std::lock_guard lock(mu_);
  if (!available_) return Fail(Error(kNoSecretStorage));
  if (provider == fail_put_) return Fail("secret storage refused the item");
  entries_[provider] = key;
  return {};
}

Result<void> MemorySecrets::Delete(const std::string& provider) {
  std::lock_guard lock(mu_);
  if (!available_) return Fail(Error(kNoSecretStorage));
  // Erasing a provider with no entry still succeeds.
  entries_.erase(provider);
  return {};
}

void MemorySecrets::SetAvailable(bool available) {
  std::lock_guard lock(mu_);
  available_ = available;
}

void MemorySecrets::SetFailPut(std::string provider) {
  std::lock_guard lock(mu_);
  fail_put_ = std::move(provider);
}

// Returns a copy of the map taken under the lock.
std::map<std::string, std::string> MemorySecrets::Entries() const {
  std::lock_guard lock(mu_);
  return entries_;
}

}  // namespace mt::providers
