/*
 * Manager allows every path and treats remembering, restoring and closing as successes that change
 * nothing; every method except RememberDropped takes mu_. New returns a fresh Manager and no
 * error.
 */
#include "services/fileaccess/access.h"

namespace mt::fileaccess {

bool Manager::Allows(const std::string&) {
  std::lock_guard lock(mu_);
  return true;
}

Result<void> Manager::Remember(const std::vector<std::string>&) {
  std::lock_guard lock(mu_);
  return {};
}

Result<void> Manager::RememberDropped(const std::vector<std::string>&) { return {}; }

std::vector<Error> Manager::Restore(const std::vector<std::string>&) {
  std::lock_guard lock(mu_);
  return {};
}

std::vector<Error> Manager::RestoreAll() {
  std::lock_guard lock(mu_);
  return {};
}

void Manager::Close() { std::lock_guard lock(mu_); }

NewResult New(const std::string&) { return NewResult{std::make_unique<Manager>(), std::nullopt}; }

}  // namespace mt::fileaccess
