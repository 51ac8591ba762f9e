// The provider-key store: the active language-model provider, an API key per
// provider and the tagging and agent model chosen per provider.
//
// Where things live: "active", "models" and "agentModels" in
// "providers.json" in the data folder (indented, mode 0600, written to a
// temporary file and renamed over the old one); the keys in the protected
// per-user storage (Secrets), one entry per provider, never in the file.
// A "keys" object left in the file by an earlier version is read as stored
// keys at creation and moved into the protected storage; the file is
// rewritten without it only once every one of those keys was stored, so a
// keyring that cannot be reached loses none of them (they stay in the file,
// and each later rewrite tries the move again).
//
// Keys never appear in the log, in an error text or in a result: only
// ResolveKey and Snapshot hand them out, to the code that calls a provider
// or tests whether a key is set.
//
// Life cycle: the start-up code creates one Store with NewStore and gives it
// to every tagger, the track library and the speech service; it lives for
// the whole process and is never closed. Each setter changes the value in
// memory first and then persists it under the write lock; a failed save is
// returned and the new value stays in effect for the rest of the run.
// Every call is safe from any thread.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "services/providers/secrets.h"

namespace mt::providers {

inline constexpr std::string_view kProvidersFile = "providers.json";

struct Config {
  std::string Active;                              // "" = no provider
  std::map<std::string, std::string> Keys;         // "" = no key
  std::map<std::string, std::string> Models;       // "" = the default
  std::map<std::string, std::string> AgentModels;  // absent = no override
};

class Store;
Result<std::unique_ptr<Store>> NewStore(const std::string& data_dir, std::unique_ptr<Secrets> secrets);

class Store {
 public:
  Store(std::string path, std::unique_ptr<Secrets> secrets);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& Path() const { return path_; }
  // Copies of every field (keys included), entry by entry.
  Config Snapshot() const;

  // Stores `key` exactly as passed into the protected storage; "" clears the
  // key and removes its entry. Without a reachable keyring the error says so
  // and nothing is written anywhere else.
  Result<void> SetKey(const std::string& provider, const std::string& key);
  // Store the text exactly as passed and rewrite the file.
  Result<void> SetActive(const std::string& provider);
  Result<void> SetModel(const std::string& provider, const std::string& model);
  // "" removes the override.
  Result<void> SetAgentModel(const std::string& provider, const std::string& model);

  // The stored key; else the provider's environment variable; else "".
  std::string ResolveKey(std::string_view provider) const;
  // The stored tagging model; else the default tagging model; else "".
  std::string ResolveModel(std::string_view provider) const;
  // The stored override; else the default agent model; else ResolveModel.
  std::string ResolveAgentModel(std::string_view provider) const;
  // The provider has an environment variable and it is not empty.
  bool EnvConfigured(std::string_view provider) const;

 private:
  friend Result<std::unique_ptr<Store>> NewStore(const std::string& data_dir, std::unique_ptr<Secrets> secrets);
  // Reads the protected storage and the file, once.
  void Load();
  Result<void> WriteFileLocked();
  // Moves the keys still waiting in the file into the protected storage;
  // true when none is left waiting.
  bool MoveLegacyKeysLocked();

  const std::string path_;
  const std::unique_ptr<Secrets> secrets_;
  mutable std::shared_mutex mu_;
  Config config_;
  // Keys read from the file's "keys" object that are not yet in the
  // protected storage; they are written back into the file until they are.
  std::map<std::string, std::string> legacy_keys_;
};

// The store of "providers.json" in `data_dir` over `secrets` (the desktop
// keyring in the program, MemorySecrets in tests). A missing, unreadable or
// malformed file and an unreachable keyring are not errors (the latter is
// logged once); the error is always absent.
Result<std::unique_ptr<Store>> NewStore(const std::string& data_dir, std::unique_ptr<Secrets> secrets);

}  // namespace mt::providers
