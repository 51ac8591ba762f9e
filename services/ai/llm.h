// The language-model transport: one prompt, sent as a single user message,
// answered by one text. It talks to the Anthropic Messages API, the OpenAI
// Chat Completions API or the Gemini generateContent API, or hands the
// prompt to the command-line assistant (claude_cli_direct.h). It keeps no
// conversation, streams nothing, never retries and logs nothing; choosing
// the provider, model and key is the Tagger's work.
//
// Keys never reach a log line or an error text: the Gemini key travels in a
// header rather than in the address, and every error text that quotes a
// reply has the key masked out.
//
// Stateless and safe from any thread; any number of requests may run at
// once. Ending the caller's context aborts the exchange in flight with the
// context's error.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"

namespace mt::ai {

// Provider ids.
inline constexpr std::string_view kProviderAnthropic = "anthropic";
inline constexpr std::string_view kProviderOpenAI = "openai";
inline constexpr std::string_view kProviderGemini = "gemini";
inline constexpr std::string_view kProviderClaudeCLI = "claude-cli";

// Base addresses of the three web APIs (scheme, host and port, no trailing
// "/"). Tests point them at loopback fakes.
struct Endpoints {
  std::string anthropic = "https://api.anthropic.com";
  std::string openai = "https://api.openai.com";
  std::string gemini = "https://generativelanguage.googleapis.com";
};

// The limits of one purpose of a request. The output-token limit reaches
// only the Anthropic request. The HTTP time limit bounds one whole exchange
// (connecting, sending, waiting, reading).
struct Budget {
  int max_tokens;
  std::chrono::milliseconds http_timeout;
  std::chrono::milliseconds cli_timeout;
};
// Tagging and planning.
inline constexpr Budget classifyBudget{600, std::chrono::seconds(30), std::chrono::seconds(60)};
// Agent turns.
inline constexpr Budget agentBudget{3000, std::chrono::seconds(180), std::chrono::seconds(180)};

// The answer of `provider` ("anthropic", "openai", "gemini" or
// "claude-cli") to `prompt`, as received (not trimmed, possibly empty).
// Errors: "unknown provider %q" for any other id (nothing is sent); for a
// status of 300 or more "STATUS LINE: first 200 bytes of the body"; "empty
// anthropic response" (openai, gemini) when the reply holds no answer; the
// JSON decoder's error for a reply of another shape; the transport's error
// (time limit, refused connection, ended context) unchanged; the assistant's
// errors of callClaudeCLI. The key is not used for "claude-cli".
Result<std::string> callLLMBudget(const Context& ctx, std::string_view provider,
                                  std::string_view model, std::string_view key,
                                  std::string_view prompt, const Budget& budget,
                                  const Endpoints& endpoints = {});
// callLLMBudget with classifyBudget.
Result<std::string> callLLM(const Context& ctx, std::string_view provider, std::string_view model,
                            std::string_view key, std::string_view prompt,
                            const Endpoints& endpoints = {});

// The three web calls. `max_tokens` of 0 or less sends 600.
Result<std::string> callAnthropic(const Context& ctx, const std::string& base_url,
                                  std::string_view model, std::string_view key,
                                  std::string_view prompt, int max_tokens,
                                  std::chrono::milliseconds timeout);
Result<std::string> callOpenAI(const Context& ctx, const std::string& base_url,
                               std::string_view model, std::string_view key,
                               std::string_view prompt, std::chrono::milliseconds timeout);
Result<std::string> callGemini(const Context& ctx, const std::string& base_url,
                               std::string_view model, std::string_view key,
                               std::string_view prompt, std::chrono::milliseconds timeout);

}  // namespace mt::ai
