/*
 * Keeps the provider settings in memory behind a reader-writer mutex. Keys live in the Secrets
 * backend, while the active provider and the model overrides go to a JSON file that is rewritten
 * whole on every settings change. Load runs once from NewStore: it takes the keyring's keys, then
 * reads the file, and moves any key still found in the file into the keyring, dropping it from the
 * file once all such keys are accepted. The Resolve methods read under a shared lock and fall back
 * to the environment or the default tables when nothing non-empty is stored.
 */
#include "services/providers/store.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/log.h"
#include "base/paths.h"
#include "services/providers/table.h"

namespace mt::providers {
namespace {

// The text entries of the object `key` of `doc`; other values are skipped.
void TakeTextMap(const nlohmann::json& doc, const char* key, std::map<std::string, std::string>& into) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_object()) return;
  for (const auto& [name, value] : it->items()) {
    if (value.is_string()) into[name] = value.get<std::string>();
  }
}

// The members read from the file, before they are merged into the configuration.
struct FileState {
  std::string active;
  std::map<std::string, std::string> models, agent_models, keys;
};

// Decodes the file leniently: a syntax error gives nothing, a wrong-typed
// member is skipped.
FileState DecodeFile(const std::string& text) {
  FileState state;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return state;
  }
  if (!doc.is_object()) return state;
  if (auto it = doc.find("active"); it != doc.end() && it->is_string()) state.active = it->get<std::string>();
  TakeTextMap(doc, "keys", state.keys);
  TakeTextMap(doc, "models", state.models);
  TakeTextMap(doc, "agentModels", state.agent_models);
  return state;
}

std::string EnvValue(std::string_view provider) {
  std::string_view var = Lookup(providerEnvVars, provider);
  // A provider with no environment variable in the table never reads the environment.
  if (var.empty()) return "";
  const char* value = std::getenv(std::string(var).c_str());
  return value != nullptr ? value : "";
}

}  // namespace

Store::Store(std::string path, std::unique_ptr<Secrets> secrets)
    : path_(std::move(path)), secrets_(std::move(secrets)) {}

void Store::Load() {
  std::unique_lock lock(mu_);
  // A keyring that cannot be read is only logged; the store still loads the file and works without
  // stored keys.
  if (auto stored = secrets_->LoadAll()) {
    config_.Keys = std::move(*stored);
  } else {
    log::Printf("[Providers] stored API keys are unavailable: %v", stored.error());
  }

  auto text = files::ReadFile(path_);
  if (!text) return;
  FileState file = DecodeFile(*text);
  // The file's active id replaces the current one, even when it is empty.
  config_.Active = std::move(file.active);
  for (auto& [id, model] : file.models) config_.Models[id] = std::move(model);
  for (auto& [id, model] : file.agent_models) config_.AgentModels[id] = std::move(model);
  for (auto& [id, key] : file.keys) {
    if (key.empty()) continue;
    // A key from the file overrides the keyring's entry for that provider in memory, and is kept
    // as legacy until the keyring accepts it.
    config_.Keys[id] = key;
    legacy_keys_[id] = std::move(key);
  }
  if (legacy_keys_.empty()) return;

  // With three legacy keys and one refused write, the log reads 1 of 3 and the file keeps that
  // key.
  size_t found = legacy_keys_.size();
  if (!MoveLegacyKeysLocked()) {
    log::Printf("[Providers] %d of %d API key(s) in %s could not be moved into the keyring yet; they stay in the file",
                legacy_keys_.size(), found, path_);
    return;
  }
  if (auto written = WriteFileLocked(); !written) {
    log::Printf("[Providers] API keys moved into the keyring, but %s could not be rewritten: %v", path_,
                written.error());
    return;
  }
  log::Printf("[Providers] moved %d API key(s) from %s into the keyring", found, path_);
}

bool Store::MoveLegacyKeysLocked() {
  for (auto it = legacy_keys_.begin(); it != legacy_keys_.end();) {
    if (secrets_->Put(it->first, it->second)) {
      it = legacy_keys_.erase(it);
    } else {
      ++it;
    }
  }
  return legacy_keys_.empty();
}

Result<void> Store::WriteFileLocked() {
  // Moves are retried on every write, so a keyring that becomes reachable later empties the file's
  // keys section; the result is ignored because unmoved keys are simply written back.
  MoveLegacyKeysLocked();
  json::Writer w(json::Layout::kIndented);
  w.BeginObject();
  w.Field("active", config_.Active);
  // Only keys of an earlier version that the keyring did not take yet.
  if (!legacy_keys_.empty()) w.Field("keys", legacy_keys_);
  w.Field("models", config_.Models);
  w.Field("agentModels", config_.AgentModels);
  w.EndObject();
  // Owner-only permissions, because the file may still hold keys.
  return files::WriteFileAtomic(path_, w.Take(), 0600);
}

Config Store::Snapshot() const {
  std::shared_lock lock(mu_);
  return config_;
}

Result<void> Store::SetKey(const std::string& provider, const std::string& key) {
  std::unique_lock lock(mu_);
  if (key.empty()) {
    config_.Keys.erase(provider);
  } else {
    config_.Keys[provider] = key;
  }
  // The in-memory map is changed before the keyring write, and a failed write is returned as it
  // is.
  Result<void> saved = key.empty() ? secrets_->Delete(provider) : secrets_->Put(provider, key);
  if (!saved) return saved;
  // A key still waiting in the file for this provider is superseded: the
  // file no longer needs to keep it.
  if (legacy_keys_.erase(provider) > 0) return WriteFileLocked();
  return {};
}

Result<void> Store::SetActive(const std::string& provider) {
  std::unique_lock lock(mu_);
  config_.Active = provider;
  return WriteFileLocked();
}

Result<void> Store::SetModel(const std::string& provider, const std::string& model) {
  std::unique_lock lock(mu_);
  config_.Models[provider] = model;
  return WriteFileLocked();
}

Result<void> Store::SetAgentModel(const std::string& provider, const std::string& model) {
  std::unique_lock lock(mu_);
  if (model.empty()) {
    config_.AgentModels.erase(provider);
  } else {
    config_.AgentModels[provider] = model;
  }
  return WriteFileLocked();
}

std::string Store::ResolveKey(std::string_view provider) const {
  {
    std::shared_lock lock(mu_);
    auto it = config_.Keys.find(std::string(provider));
    if (it != config_.Keys.end() && !it->second.empty()) return it->second;
  }
  return EnvValue(provider);
}

std::string Store::ResolveModel(std::string_view provider) const {
  {
    std::shared_lock lock(mu_);
    auto it = config_.Models.find(std::string(provider));
    if (it != config_.Models.end() && !it->second.empty()) return it->second;
  }
  return std::string(Lookup(defaultModels, provider));
}

std::string Store::ResolveAgentModel(std::string_view provider) const {
  {
    std::shared_lock lock(mu_);
    auto it = config_.AgentModels.find(std::string(provider));
    if (it != config_.AgentModels.end() && !it->second.empty()) return it->second;
  }
  std::string_view agent_default = Lookup(defaultAgentModels, provider);
  if (!agent_default.empty()) return std::string(agent_default);
  // With no override and no agent default for a provider, the tagging model is used, which is
  // itself the override or the table default.
  return ResolveModel(provider);
}

bool Store::EnvConfigured(std::string_view provider) const { return !EnvValue(provider).empty(); }

Result<std::unique_ptr<Store>> NewStore(const std::string& data_dir, std::unique_ptr<Secrets> secrets) {
  auto store = std::make_unique<Store>(paths::Join(data_dir, kProvidersFile), std::move(secrets));
  // Load problems are only logged, so a store is always returned.
  store->Load();
  return store;
}

}  // namespace mt::providers
