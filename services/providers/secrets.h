// The protected per-user storage of the provider keys: one entry per
// provider id. Implementations never put a key into an error text.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/errors.h"

namespace mt::providers {

// The identity of "no protected storage can be reached": callers compare it
// to tell a missing keyring from a refused write.
inline constexpr ErrorKind kNoSecretStorage{"no secret service is available"};

class Secrets {
 public:
  virtual ~Secrets() = default;
  // Every stored key by provider id.
  virtual Result<std::map<std::string, std::string>> LoadAll() = 0;
  // Stores (or replaces) the key of `provider`.
  virtual Result<void> Put(const std::string& provider, const std::string& key) = 0;
  // Removes the key of `provider`; a missing entry is fine.
  virtual Result<void> Delete(const std::string& provider) = 0;
};

// The Secret Service of the desktop session (GNOME Keyring, KWallet, ...)
// through libsecret, items in the default collection. Every call blocks
// until the service answers; when no session bus or service is reachable
// each call fails with an error that Is(kNoSecretStorage).
std::unique_ptr<Secrets> NewKeyringSecrets();

// Keys held in memory only, for tests. SetAvailable(false) makes every call
// fail as a missing keyring does.
class MemorySecrets final : public Secrets {
 public:
  Result<std::map<std::string, std::string>> LoadAll() override;
  Result<void> Put(const std::string& provider, const std::string& key) override;
  Result<void> Delete(const std::string& provider) override;

  void SetAvailable(bool available);
  // Fails Put for this one provider (a refused write); "" for none.
  void SetFailPut(std::string provider);
  std::map<std::string, std::string> Entries() const;

 private:
  mutable std::mutex mu_;
  bool available_ = true;
  std::string fail_put_;
  std::map<std::string, std::string> entries_;
};

}  // namespace mt::providers
