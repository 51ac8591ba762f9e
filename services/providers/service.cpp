/*
 * Serves the settings page by reading a snapshot of the store and writing through its setters, and
 * reaches the command-line assistant only through the ops callbacks. List and KeyState decide key
 * state the same way: a stored key wins, and the environment counts only when nothing is stored.
 * The assistant is located before every probe, reveal of its files and login launch, so a missing
 * executable gives an empty path here rather than an error.
 */
#include "services/providers/service.h"

#include <array>
#include <utility>

#include "base/strings.h"
#include "base/textfmt.h"
#include "services/providers/claude_probe.h"
#include "services/providers/table.h"

namespace mt::providers {
namespace {

// The providers that sign in with an API key, listed after the assistant row in this order.
constexpr std::array<std::string_view, 3> kKeyProviders{kAnthropic, kOpenAI, kGemini};

std::string ValueOf(const std::map<std::string, std::string>& map, std::string_view id) {
  auto it = map.find(std::string(id));
  return it != map.end() ? it->second : "";
}

}  // namespace

Service::Service(Store* store, std::function<void()> youtube_key_saved, ClaudeOps ops)
    : store_(store), youtube_key_saved_(std::move(youtube_key_saved)), ops_(std::move(ops)) {}

std::string Service::ClaudePath() const {
  if (!ops_.resolve) return "";
  auto path = ops_.resolve();
  return path ? *path : "";
}

std::vector<ProviderInfo> Service::List() const {
  Config snap = store_->Snapshot();
  std::vector<ProviderInfo> rows;

  ProviderInfo cli;
  cli.id = std::string(kClaudeCLI);
  cli.displayName = std::string(kClaudeCLIName);
  cli.active = snap.Active == kClaudeCLI;
  // The assistant is probed only once it is located, so with no executable its hasKey stays false
  // and no process runs.
  if (std::string path = ClaudePath(); !path.empty() && ops_.probe) {
    cli.hasKey = ops_.probe(Background(), path).authenticated;
  }
  cli.model = store_->ResolveModel(kClaudeCLI);
  cli.agentModel = store_->ResolveAgentModel(kClaudeCLI);
  cli.agentModelOverride = ValueOf(snap.AgentModels, kClaudeCLI);
  cli.subscriptionAuth = true;
  rows.push_back(std::move(cli));

  for (std::string_view id : kKeyProviders) {
    ProviderInfo row;
    row.id = std::string(id);
    row.displayName = std::string(Lookup(providerLabels, id));
    row.active = snap.Active == id;
    bool stored = !ValueOf(snap.Keys, id).empty();
    // With an openai key stored and OPENAI_API_KEY also set, stored is true, so keyFromEnv is
    // false and hasKey is true.
    row.keyFromEnv = !stored && store_->EnvConfigured(id);
    row.hasKey = stored || row.keyFromEnv;
    row.model = store_->ResolveModel(id);
    row.agentModel = store_->ResolveAgentModel(id);
    row.agentModelOverride = ValueOf(snap.AgentModels, id);
    row.envVar = std::string(Lookup(providerEnvVars, id));
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<void> Service::SetKey(const std::string& provider, const std::string& key) {
  return store_->SetKey(provider, key);
}

Result<void> Service::SetActive(const std::string& provider) {
  // Only these two service ids are refused; unknown ids and "" go on to the store.
  if (provider == kYouTube || provider == kElevenLabs) return Fail(Sprintf("%s is not an LLM provider", provider));
  return store_->SetActive(provider);
}

Result<void> Service::SetModel(const std::string& provider, const std::string& model) {
  return store_->SetModel(provider, model);
}

Result<void> Service::SetAgentModel(const std::string& provider, const std::string& model) {
  return store_->SetAgentModel(provider, std::string(strings::TrimSpace(model)));
}

KeyInfo Service::KeyState(std::string_view provider) const {
  Config snap = store_->Snapshot();
  KeyInfo info;
  bool stored = !ValueOf(snap.Keys, provider).empty();
  info.keyFromEnv = !stored && store_->EnvConfigured(provider);
  info.hasKey = stored || info.keyFromEnv;
  info.envVar = std::string(Lookup(providerEnvVars, provider));
  return info;
}

YouTubeArtworkInfo Service::GetYouTubeArtwork() const { return KeyState(kYouTube); }

ElevenLabsInfo Service::GetElevenLabs() const { return KeyState(kElevenLabs); }

Result<void> Service::SetYouTubeKey(const std::string& key) {
  auto saved = store_->SetKey(std::string(kYouTube), std::string(strings::TrimSpace(key)));
  // A failed keyring write returns here, so the hook runs only after a successful save.
  if (!saved) return saved;
  if (youtube_key_saved_) youtube_key_saved_();
  return {};
}

Result<void> Service::SetElevenLabsKey(const std::string& key) {
  return store_->SetKey(std::string(kElevenLabs), std::string(strings::TrimSpace(key)));
}

Result<ClaudeAuthStatus> Service::GetClaudeAuth() const {
  if (!ops_.probe) return ClaudeAuthStatus{};
  return ops_.probe(Background(), ClaudePath());
}

Result<void> Service::RevealClaudeConfig() const {
  // GetClaudeAuth returns a value on every path, so the dereference holds; with no probe the
  // status is empty and the path check below fails.
  ClaudeAuthStatus status = *GetClaudeAuth();
  if (status.configFile.path.empty()) return Fail(std::string(kNoHomeForClaudeConfig));
  if (!ops_.reveal) return Fail("application not initialised: no file manager is attached");
  // An existing configuration file is selected in its folder; otherwise the state folder itself is
  // opened.
  if (status.configFile.exists) return ops_.reveal(status.configFile.path, true);
  return ops_.reveal(status.stateDir.path, false);
}

Result<void> Service::LaunchClaudeLogin() const {
  std::string path = ClaudePath();
  // The locator's own error text is dropped, and callers see the fixed install hint instead.
  if (path.empty()) return Fail(std::string(kClaudeNotFound));
  if (!ops_.launch_login) return Fail("application not initialised: no console launcher is attached");
  return ops_.launch_login(path);
}

}  // namespace mt::providers
