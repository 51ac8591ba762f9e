// Test fixture for code that runs through a Tagger: a fake provider store,
// a counting sign-in check, the loopback fake of the web APIs and the fake
// command-line assistant, with HOME pointed away from the real one.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/ai/tagger.h"
#include "services/claude/path.h"
#include "testing/fake_claude_fixture.h"
#include "testing/fake_provider_server.h"
#include "testing/scoped_env.h"

namespace mt::ai::testfix {

// Tagging models "tag-<id>", agent models "agent-<id>".
class FakeKeys : public KeySource {
 public:
  std::string active;
  std::map<std::string, std::string, std::less<>> keys;

  std::string ActiveProvider() const override { return active; }
  std::string ResolveKey(std::string_view p) const override {
    auto it = keys.find(p);
    return it == keys.end() ? "" : it->second;
  }
  std::string ResolveModel(std::string_view p) const override { return "tag-" + std::string(p); }
  std::string ResolveAgentModel(std::string_view p) const override {
    return "agent-" + std::string(p);
  }
};

// The body with which `provider` answers `text`.
inline std::string ProviderReply(std::string_view provider, const std::string& text) {
  using nlohmann::json;
  if (provider == "anthropic") return json{{"content", {{{"text", text}}}}}.dump();
  if (provider == "openai") return json{{"choices", {{{"message", {{"content", text}}}}}}}.dump();
  return json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

// The assistant's print-mode output answering `text`.
inline std::string AssistantReply(const std::string& text) {
  return nlohmann::json{{"result", text}}.dump();
}

class TaggerFixture : public ::testing::Test {
 protected:
  TaggerFixture() { claude::ResetForTest(); }
  ~TaggerFixture() override { claude::ResetForTest(); }

  std::unique_ptr<Tagger> Make() {
    auto t = NewTagger(keys_, [this](const Context&, const std::string&) {
      return signed_in_.load();
    });
    Endpoints e;
    e.anthropic = e.openai = e.gemini = server_.BaseURL();
    t->SetEndpoints(e);
    return t;
  }
  // A tagger whose active provider is the web API `provider` with a key.
  std::unique_ptr<Tagger> MakeWeb(const std::string& provider) {
    signed_in_ = false;
    keys_.active = provider;
    keys_.keys = {{provider, "key-" + provider}};
    return Make();
  }
  // Pushes the answers of the web API `provider`, in order.
  void Answer(std::string_view provider, std::initializer_list<std::string> texts) {
    for (const std::string& t : texts) server_.Push({.body = ProviderReply(provider, t)});
  }

  mt::testing::FakeClaude fake_;
  mt::testing::ScopedEnv binary_{"CLAUDE_CLI_BINARY", MT_FAKE_CLAUDE};
  mt::testing::ScopedEnv home_{"HOME", fake_.Dir().Path()};
  mt::testing::FakeProviderServer server_;
  FakeKeys keys_;
  std::atomic<bool> signed_in_{false};
};

}  // namespace mt::ai::testfix
