// The providers the program knows, and their fixed facts: display name,
// environment variable of the fallback key, default tagging model and
// default agent model. A provider without an entry in a table reads as "".
#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace mt::providers {

inline constexpr std::string_view kAnthropic = "anthropic";
inline constexpr std::string_view kOpenAI = "openai";
inline constexpr std::string_view kGemini = "gemini";
inline constexpr std::string_view kClaudeCLI = "claude-cli";
inline constexpr std::string_view kYouTube = "youtube";
inline constexpr std::string_view kElevenLabs = "elevenlabs";

// The name of the command-line assistant's row in the provider list.
inline constexpr std::string_view kClaudeCLIName = "Claude (subscription)";

using Table = std::span<const std::pair<std::string_view, std::string_view>>;

extern const Table providerLabels;
extern const Table providerEnvVars;
extern const Table defaultModels;
extern const Table defaultAgentModels;

// The entry of `id` in `table`, or "".
std::string_view Lookup(Table table, std::string_view id);

}  // namespace mt::providers
