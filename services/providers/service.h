// The provider service: the bound face of the provider-key store for the
// settings page. It lists the providers with their state, saves keys, the
// active provider and model overrides, reports the speech-service and
// video-site keys, and inspects, reveals and starts the sign-in of the
// command-line assistant. It adds no lock and no state beyond its
// collaborators; results never carry a key.
//
// Bound methods: List, SetKey, SetActive, SetModel, SetAgentModel,
// GetYouTubeArtwork, SetYouTubeKey, GetElevenLabs, SetElevenLabsKey,
// GetClaudeAuth, RevealClaudeConfig, LaunchClaudeLogin.
//
// List, GetClaudeAuth and RevealClaudeConfig run the assistant up to twice,
// 5 seconds each at most.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "services/providers/records.h"
#include "services/providers/store.h"

namespace mt::providers {

inline constexpr std::string_view kClaudeNotFound = "claude binary not found; install @anthropic-ai/claude-code first";
inline constexpr std::string_view kNoHomeForClaudeConfig = "could not resolve home directory for ~/.claude.json";

// How the service reaches the command-line assistant and the desktop. Unset
// members take the program's own: the locator, a console window running the
// login, the file manager.
struct ClaudeOps {
  // The assistant's executable; an error when it was not found.
  std::function<Result<std::string>()> resolve;
  // Opens a console window that runs the assistant's login and stays open;
  // does not wait for it.
  std::function<Result<void>(const std::string& binary_path)> launch_login;
  // Shows a file (selected in its folder) or opens a folder in the file
  // manager; does not wait for it.
  std::function<Result<void>(const std::string& path, bool select)> reveal;
  // The sign-in probe (ProbeClaudeAuth).
  std::function<ClaudeAuthStatus(const Context&, const std::string&)> probe;
};

class Service {
 public:
  // `youtube_key_saved` runs on the caller's thread after every successful
  // save of the video-site key (set or cleared); it may be empty.
  Service(Store* store, std::function<void()> youtube_key_saved, ClaudeOps ops);

  // Rows "claude-cli", "anthropic", "openai", "gemini", in that order.
  std::vector<ProviderInfo> List() const;
  // The key exactly as passed ("" clears it).
  Result<void> SetKey(const std::string& provider, const std::string& key);
  // Refuses "youtube" and "elevenlabs" ("%s is not an LLM provider"); any
  // other text, "" included, is stored.
  Result<void> SetActive(const std::string& provider);
  Result<void> SetModel(const std::string& provider, const std::string& model);
  // Trimmed; blank removes the override.
  Result<void> SetAgentModel(const std::string& provider, const std::string& model);
  YouTubeArtworkInfo GetYouTubeArtwork() const;
  // Trimmed, stored under "youtube", then the hook runs.
  Result<void> SetYouTubeKey(const std::string& key);
  ElevenLabsInfo GetElevenLabs() const;
  // Trimmed, stored under "elevenlabs".
  Result<void> SetElevenLabsKey(const std::string& key);
  // Never fails.
  Result<ClaudeAuthStatus> GetClaudeAuth() const;
  // Shows ~/.claude.json when it exists, else the folder ~/.claude.
  Result<void> RevealClaudeConfig() const;
  Result<void> LaunchClaudeLogin() const;

 private:
  KeyInfo KeyState(std::string_view provider) const;
  // The located assistant, "" when not found.
  std::string ClaudePath() const;

  Store* store_;
  std::function<void()> youtube_key_saved_;
  ClaudeOps ops_;
};

// The service over `store`, which must outlive it. Unset members of `ops`
// take the program's own.
std::unique_ptr<Service> NewService(Store* store, std::function<void()> youtube_key_saved, ClaudeOps ops = {});

}  // namespace mt::providers
