// Dispatch of one prompt to its provider's transport.
#include "services/ai/llm.h"

#include "base/textfmt.h"
#include "services/ai/claude_cli_direct.h"

namespace mt::ai {

// Compares the id with the four constants in turn, exactly and case-sensitively. Web providers get
// the budget's HTTP limit, and only Anthropic gets max_tokens. claude-cli gets the CLI limit and
// neither key nor endpoint.
Result<std::string> callLLMBudget(const Context& ctx, std::string_view provider,
                                  std::string_view model, std::string_view key,
                                  std::string_view prompt, const Budget& budget,
                                  const Endpoints& endpoints) {
  if (provider == kProviderGemini) {
    return callGemini(ctx, endpoints.gemini, model, key, prompt, budget.http_timeout);
  }
  if (provider == kProviderOpenAI) {
    return callOpenAI(ctx, endpoints.openai, model, key, prompt, budget.http_timeout);
  }
  if (provider == kProviderAnthropic) {
    return callAnthropic(ctx, endpoints.anthropic, model, key, prompt, budget.max_tokens,
                         budget.http_timeout);
  }
  if (provider == kProviderClaudeCLI) return callClaudeCLI(ctx, model, prompt, budget.cli_timeout);
  // Reached for any other id, the empty one included, before anything is sent.
  return Fail(Sprintf("unknown provider %q", provider));
}

Result<std::string> callLLM(const Context& ctx, std::string_view provider, std::string_view model,
                            std::string_view key, std::string_view prompt,
                            const Endpoints& endpoints) {
  // With classifyBudget: 600 output tokens, 30 s per HTTP exchange, 60 s per assistant run.
  return callLLMBudget(ctx, provider, model, key, prompt, classifyBudget, endpoints);
}

}  // namespace mt::ai
