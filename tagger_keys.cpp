/*
 * Passes provider, key and model lookups straight through to the settings store, and builds a
 * sign-in check that reports whether the auth probe finds the given path authenticated.
 */
#include "tagger_keys.h"

#include "services/providers/claude_probe.h"

namespace mt::app {

std::string ProviderKeySource::ActiveProvider() const { return store_.Snapshot().Active; }

std::string ProviderKeySource::ResolveKey(std::string_view provider) const { return store_.ResolveKey(provider); }

std::string ProviderKeySource::ResolveModel(std::string_view provider) const {
  return store_.ResolveModel(provider);
}

std::string ProviderKeySource::ResolveAgentModel(std::string_view provider) const {
  return store_.ResolveAgentModel(provider);
}

ai::SignInCheck ClaudeSignInCheck() {
  return [](const Context& ctx, const std::string& path) {
    return providers::ProbeClaudeAuth(ctx, path).authenticated;
  };
}

}  // namespace mt::app
