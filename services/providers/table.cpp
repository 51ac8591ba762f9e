#include "services/providers/table.h"

#include <array>

namespace mt::providers {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

constexpr std::array kLabels{
    Entry{kAnthropic, "Anthropic (Claude API key)"},
    Entry{kOpenAI, "OpenAI"},
    Entry{kGemini, "Google Gemini"},
};
constexpr std::array kEnvVars{
    Entry{kAnthropic, "ANTHROPIC_API_KEY"}, Entry{kOpenAI, "OPENAI_API_KEY"},
    Entry{kGemini, "GOOGLE_API_KEY"},       Entry{kYouTube, "YOUTUBE_API_KEY"},
    Entry{kElevenLabs, "ELEVENLABS_API_KEY"},
};
constexpr std::array kModels{
    Entry{kAnthropic, "claude-3-5-haiku-latest"}, Entry{kOpenAI, "gpt-4o-mini"},
    Entry{kGemini, "gemini-1.5-flash"},           Entry{kClaudeCLI, "sonnet"},
    Entry{kElevenLabs, "eleven_multilingual_v2"},
};
constexpr std::array kAgentModels{
    Entry{kAnthropic, "claude-3-5-sonnet-latest"},
    Entry{kOpenAI, "gpt-4o"},
    Entry{kGemini, "gemini-1.5-pro"},
    Entry{kClaudeCLI, "sonnet"},
};

}  // namespace

const Table providerLabels{kLabels};
const Table providerEnvVars{kEnvVars};
const Table defaultModels{kModels};
const Table defaultAgentModels{kAgentModels};

std::string_view Lookup(Table table, std::string_view id) {
  for (const auto& [key, value] : table) {
    if (key == id) return value;
  }
  return {};
}

}  // namespace mt::providers
