// The taggers' view of the one provider-key store: the language-model layer
// asks for the active provider, keys and models through its KeySource, and
// for the command-line assistant's sign-in through a SignInCheck. The entry
// package sees both packages, so the adapter lives here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/ai/key_source.h"
#include "services/ai/tagger.h"
#include "services/providers/store.h"

namespace mt::app {

// Reads the store at every call, so a key or provider saved on the settings
// page reaches the next tagging call. The store must outlive the adapter.
class ProviderKeySource final : public ai::KeySource {
 public:
  explicit ProviderKeySource(const providers::Store& store) : store_(store) {}
  std::string ActiveProvider() const override;
  std::string ResolveKey(std::string_view provider) const override;
  std::string ResolveModel(std::string_view provider) const override;
  std::string ResolveAgentModel(std::string_view provider) const override;

 private:
  const providers::Store& store_;
};

// The sign-in check of the settings page's probe: the assistant at the path
// counts as signed in when the probe says so.
ai::SignInCheck ClaudeSignInCheck();

// Makes the taggers of the services, one per consuming service, all over the
// same key source. Lives for the process, as the taggers hold its source.
class TaggerFactory {
 public:
  explicit TaggerFactory(const providers::Store& store, ai::SignInCheck sign_in = ClaudeSignInCheck())
      : keys_(store), sign_in_(std::move(sign_in)) {}
  std::unique_ptr<ai::Tagger> NewTagger() const { return ai::NewTagger(keys_, sign_in_); }
  const ai::KeySource& Keys() const { return keys_; }

 private:
  ProviderKeySource keys_;
  ai::SignInCheck sign_in_;
};

}  // namespace mt::app
