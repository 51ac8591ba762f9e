/*
 * Tests the provider service over a real store in a temporary folder backed by MemorySecrets. The
 * assistant's locator, probe, login launcher and file manager are replaced by lambdas that record
 * each call. All five key environment variables are unset for the fixture, so the host's keys
 * cannot change results, and each test sets the ones it needs. claude_path_ and probe_answer_
 * decide what the locator and probe return, while probed_, launched_, revealed_ and hook_runs_ are
 * checked afterwards.
 */
#include "services/providers/service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::providers {
namespace {

// A service over an in-memory keyring, with the assistant and the desktop
// replaced by recorders.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto secrets = std::make_unique<MemorySecrets>();
    // The raw pointer is kept before ownership moves into the store, so tests can read entries and
    // switch availability.
    secrets_ = secrets.get();
    store_ = NewStore(dir_.Path(), std::move(secrets)).value();
    ClaudeOps ops;
    ops.resolve = [this]() -> Result<std::string> {
      // An empty claude_path_ makes the locator fail, so the service's ClaudePath yields "".
      if (claude_path_.empty()) return Fail("exec: \"claude\": executable file not found in $PATH");
      return claude_path_;
    };
    ops.probe = [this](const Context&, const std::string& path) {
      probed_.push_back(path);
      ClaudeAuthStatus s = probe_answer_;
      // The probe echoes the path it was given, so tests can see which executable was probed.
      s.binaryPath = path;
      return s;
    };
    ops.launch_login = [this](const std::string& path) -> Result<void> {
      launched_.push_back(path);
      return {};
    };
    ops.reveal = [this](const std::string& path, bool select) -> Result<void> {
      revealed_.push_back(path + (select ? " (selected)" : ""));
      return {};
    };
    service_ = NewService(store_.get(), [this] { ++hook_runs_; }, ops);
  }

  mt::testing::TempDir dir_{"mt-providers-svc"};
  // Built with std::nullopt, so none of the five key variables is set during a test.
  mt::testing::ScopedEnv envs_[5] = {
      {"ANTHROPIC_API_KEY", std::nullopt}, {"OPENAI_API_KEY", std::nullopt},
      {"GOOGLE_API_KEY", std::nullopt},    {"YOUTUBE_API_KEY", std::nullopt},
      {"ELEVENLABS_API_KEY", std::nullopt}};
  MemorySecrets* secrets_ = nullptr;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  std::string claude_path_;
  ClaudeAuthStatus probe_answer_;
  std::vector<std::string> probed_, launched_, revealed_;
  int hook_runs_ = 0;
};

TEST_F(ServiceTest, ListWithoutAnythingConfigured) {
  json::Writer w;
  w.Value(service_->List());
  // The models shown come from the default tables, because nothing is stored or overridden.
  EXPECT_EQ(w.Take(),
            R"j([{"id":"claude-cli","displayName":"Claude (subscription)","active":false,"hasKey":false,"keyFromEnv":false,)j"
            R"j("model":"sonnet","agentModel":"sonnet","agentModelOverride":"","envVar":"","subscriptionAuth":true},)j"
            R"j({"id":"anthropic","displayName":"Anthropic (Claude API key)","active":false,"hasKey":false,"keyFromEnv":false,)j"
            R"j("model":"claude-3-5-haiku-latest","agentModel":"claude-3-5-sonnet-latest","agentModelOverride":"",)j"
            R"j("envVar":"ANTHROPIC_API_KEY","subscriptionAuth":false},)j"
            R"j({"id":"openai","displayName":"OpenAI","active":false,"hasKey":false,"keyFromEnv":false,)j"
            R"j("model":"gpt-4o-mini","agentModel":"gpt-4o","agentModelOverride":"","envVar":"OPENAI_API_KEY","subscriptionAuth":false},)j"
            R"j({"id":"gemini","displayName":"Google Gemini","active":false,"hasKey":false,"keyFromEnv":false,)j"
            R"j("model":"gemini-1.5-flash","agentModel":"gemini-1.5-pro","agentModelOverride":"","envVar":"GOOGLE_API_KEY","subscriptionAuth":false}])j");
  EXPECT_TRUE(probed_.empty());  // no assistant, no probe
}

TEST_F(ServiceTest, ListShowsWhereEachKeyComesFrom) {
  // Anthropic has only an environment key, OpenAI has both a stored key and an environment key,
  // and Gemini has neither but is made active.
  mt::testing::ScopedEnv env("ANTHROPIC_API_KEY", "env-anthropic");
  mt::testing::ScopedEnv env2("OPENAI_API_KEY", "env-openai");
  ASSERT_TRUE(service_->SetKey("openai", "stored-openai").has_value());
  ASSERT_TRUE(service_->SetActive("gemini").has_value());
  std::vector<ProviderInfo> rows = service_->List();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[1].hasKey);
  EXPECT_TRUE(rows[1].keyFromEnv);
  EXPECT_EQ(rows[1].envVar, "ANTHROPIC_API_KEY");
  EXPECT_TRUE(rows[2].hasKey);
  EXPECT_FALSE(rows[2].keyFromEnv);  // the stored key wins
  EXPECT_FALSE(rows[3].hasKey);
  EXPECT_TRUE(rows[3].active);
  // ResolveKey shows the same precedence: the environment for anthropic, the stored key for
  // openai.
  EXPECT_EQ(store_->ResolveKey("anthropic"), "env-anthropic");
  EXPECT_EQ(store_->ResolveKey("openai"), "stored-openai");
  // No result carries a key.
  json::Writer w;
  w.Value(rows);
  EXPECT_EQ(w.Take().find("stored-openai"), std::string::npos);
}

TEST_F(ServiceTest, TheAssistantRowFollowsTheProbe) {
  claude_path_ = "/opt/claude/bin/claude";
  probe_answer_.authenticated = true;
  ASSERT_TRUE(service_->SetActive("claude-cli").has_value());
  // The padded text is trimmed to "opus" before it reaches the store, and the override then wins
  // over the default agent model.
  ASSERT_TRUE(service_->SetAgentModel("claude-cli", "  opus ").has_value());
  ProviderInfo row = service_->List()[0];
  EXPECT_TRUE(row.hasKey);
  EXPECT_TRUE(row.active);
  EXPECT_EQ(row.agentModel, "opus");
  EXPECT_EQ(row.agentModelOverride, "opus");
  EXPECT_EQ(probed_, std::vector<std::string>{"/opt/claude/bin/claude"});
}

TEST_F(ServiceTest, SetActiveRefusesServiceKeys) {
  for (const char* id : {"youtube", "elevenlabs"}) {
    auto r = service_->SetActive(id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), std::string(id) + " is not an LLM provider");
  }
  ASSERT_TRUE(service_->SetActive("openai").has_value());
  // An empty active id is accepted and clears the choice, leaving every row inactive.
  ASSERT_TRUE(service_->SetActive("").has_value());
  for (const ProviderInfo& row : service_->List()) EXPECT_FALSE(row.active) << row.id;
}

TEST_F(ServiceTest, BlankAgentModelRemovesTheOverride) {
  ASSERT_TRUE(service_->SetAgentModel("openai", "o3").has_value());
  // Whitespace trims to "" and erases the override, so the agent model falls back to the openai
  // default.
  ASSERT_TRUE(service_->SetAgentModel("openai", "   ").has_value());
  ProviderInfo row = service_->List()[2];
  EXPECT_EQ(row.agentModelOverride, "");
  EXPECT_EQ(row.agentModel, "gpt-4o");
}

TEST_F(ServiceTest, ServiceKeysAreTrimmedAndTheVideoSiteHookRunsAfterEachSave) {
  ASSERT_TRUE(service_->SetYouTubeKey("  yt-key \n").has_value());
  EXPECT_EQ(secrets_->Entries().at("youtube"), "yt-key");
  EXPECT_EQ(hook_runs_, 1);
  EXPECT_EQ(service_->GetYouTubeArtwork(), (KeyInfo{true, false, "YOUTUBE_API_KEY"}));
  ASSERT_TRUE(service_->SetYouTubeKey("").has_value());  // cleared: the hook runs too
  EXPECT_EQ(hook_runs_, 2);
  EXPECT_EQ(service_->GetYouTubeArtwork(), (KeyInfo{false, false, "YOUTUBE_API_KEY"}));

  // With the keyring unavailable the save fails before the hook runs, so the count stays at 2.
  secrets_->SetAvailable(false);
  EXPECT_FALSE(service_->SetYouTubeKey("yt-2").has_value());
  EXPECT_EQ(hook_runs_, 2);  // not after a failed save
  secrets_->SetAvailable(true);

  mt::testing::ScopedEnv env("ELEVENLABS_API_KEY", "env-11");
  // Only the environment key exists here, so keyFromEnv is true; after the stored save it turns
  // false.
  EXPECT_EQ(service_->GetElevenLabs(), (KeyInfo{true, true, "ELEVENLABS_API_KEY"}));
  ASSERT_TRUE(service_->SetElevenLabsKey(" el-key ").has_value());
  EXPECT_EQ(secrets_->Entries().at("elevenlabs"), "el-key");
  EXPECT_EQ(service_->GetElevenLabs(), (KeyInfo{true, false, "ELEVENLABS_API_KEY"}));
  // Saving the speech-service key never runs the video-site hook.
  EXPECT_EQ(hook_runs_, 2);
}

TEST_F(ServiceTest, LoginNeedsTheAssistant) {
  auto r = service_->LaunchClaudeLogin();
  ASSERT_FALSE(r.has_value());
  // The locator's own error text is replaced by the fixed install hint.
  EXPECT_EQ(r.error().Message(), "claude binary not found; install @anthropic-ai/claude-code first");
  claude_path_ = "/usr/local/bin/claude";
  ASSERT_TRUE(service_->LaunchClaudeLogin().has_value());
  EXPECT_EQ(launched_, std::vector<std::string>{"/usr/local/bin/claude"});
}

TEST_F(ServiceTest, RevealShowsTheConfigurationFileOrElseTheStateFolder) {
  probe_answer_.configFile = {"/home/u/.claude.json", false, 0, "", ""};
  probe_answer_.stateDir = {"/home/u/.claude", true, 4096, "", "drwxr-xr-x"};
  ASSERT_TRUE(service_->RevealClaudeConfig().has_value());
  probe_answer_.configFile.exists = true;
  ASSERT_TRUE(service_->RevealClaudeConfig().has_value());
  // On the first call the file is missing, so the existing state folder opens unselected; on the
  // second the file exists and is selected.
  EXPECT_EQ(revealed_, (std::vector<std::string>{"/home/u/.claude", "/home/u/.claude.json (selected)"}));

  // An empty configuration path, as when no home folder is known, fails before the file manager is
  // called.
  probe_answer_.configFile = {};
  auto r = service_->RevealClaudeConfig();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "could not resolve home directory for ~/.claude.json");
}

}  // namespace
}  // namespace mt::providers
