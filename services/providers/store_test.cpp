#include "services/providers/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::providers {
namespace {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  // Opens a store over the same in-memory keyring, as a restart would.
  std::unique_ptr<Store> Open() {
    auto secrets = std::make_unique<SharedSecrets>(keyring_);
    return NewStore(dir_.Path(), std::move(secrets)).value();
  }
  std::string File() { return files::ReadFile(dir_.Join("providers.json")).value_or(""); }

  // A Secrets that forwards to one MemorySecrets kept by the fixture.
  class SharedSecrets final : public Secrets {
   public:
    explicit SharedSecrets(MemorySecrets& to) : to_(to) {}
    Result<std::map<std::string, std::string>> LoadAll() override { return to_.LoadAll(); }
    Result<void> Put(const std::string& p, const std::string& k) override { return to_.Put(p, k); }
    Result<void> Delete(const std::string& p) override { return to_.Delete(p); }

   private:
    MemorySecrets& to_;
  };

  mt::testing::TempDir dir_{"mt-providers"};
  mt::testing::ScopedEnv anthropic_{"ANTHROPIC_API_KEY", std::nullopt};
  mt::testing::ScopedEnv elevenlabs_{"ELEVENLABS_API_KEY", std::nullopt};
  MemorySecrets keyring_;
};

TEST_F(StoreTest, KeysGoToTheKeyringAndNeverIntoTheFile) {
  {
    auto store = Open();
    ASSERT_TRUE(store->SetKey("anthropic", " sk-ant-secret ").has_value());
    ASSERT_TRUE(store->SetActive("anthropic").has_value());
    ASSERT_TRUE(store->SetModel("openai", "gpt-4.1").has_value());
    ASSERT_TRUE(store->SetAgentModel("gemini", "gemini-2").has_value());
  }
  EXPECT_EQ(keyring_.Entries().at("anthropic"), " sk-ant-secret ");  // untrimmed
  EXPECT_EQ(File(),
            "{\n"
            "  \"active\": \"anthropic\",\n"
            "  \"models\": {\n"
            "    \"openai\": \"gpt-4.1\"\n"
            "  },\n"
            "  \"agentModels\": {\n"
            "    \"gemini\": \"gemini-2\"\n"
            "  }\n"
            "}");
  struct stat st {};
  ASSERT_EQ(stat(dir_.Join("providers.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto again = Open();
  Config c = again->Snapshot();
  EXPECT_EQ(c.Active, "anthropic");
  EXPECT_EQ(c.Keys.at("anthropic"), " sk-ant-secret ");
  EXPECT_EQ(c.Models.at("openai"), "gpt-4.1");
  EXPECT_EQ(c.AgentModels.at("gemini"), "gemini-2");
}

TEST_F(StoreTest, AnEmptyKeyClearsItsEntryAndFallsBackToTheEnvironment) {
  auto store = Open();
  EXPECT_EQ(store->ResolveKey("anthropic"), "");
  EXPECT_FALSE(store->EnvConfigured("anthropic"));
  mt::testing::ScopedEnv env("ANTHROPIC_API_KEY", "from-env");
  EXPECT_TRUE(store->EnvConfigured("anthropic"));
  EXPECT_EQ(store->ResolveKey("anthropic"), "from-env");
  ASSERT_TRUE(store->SetKey("anthropic", "stored").has_value());
  EXPECT_EQ(store->ResolveKey("anthropic"), "stored");
  ASSERT_TRUE(store->SetKey("anthropic", "").has_value());
  EXPECT_EQ(keyring_.Entries().count("anthropic"), 0u);
  EXPECT_EQ(store->Snapshot().Keys.count("anthropic"), 0u);
  EXPECT_EQ(store->ResolveKey("anthropic"), "from-env");
  // A provider without a variable has no fallback.
  EXPECT_EQ(store->ResolveKey("claude-cli"), "");
  EXPECT_FALSE(store->EnvConfigured("claude-cli"));
}

TEST_F(StoreTest, ModelResolvers) {
  auto store = Open();
  ASSERT_TRUE(store->SetModel("openai", "gpt-4.1-mini").has_value());
  ASSERT_TRUE(store->SetModel("elevenlabs", "eleven_v3").has_value());
  struct Case {
    const char* id;
    const char* model;
    const char* agent;
  };
  const Case cases[] = {
      {"anthropic", "claude-3-5-haiku-latest", "claude-3-5-sonnet-latest"},
      {"openai", "gpt-4.1-mini", "gpt-4o"},  // a tagging model leaves the agent default
      {"gemini", "gemini-1.5-flash", "gemini-1.5-pro"},
      {"claude-cli", "sonnet", "sonnet"},
      {"elevenlabs", "eleven_v3", "eleven_v3"},  // no agent default: the tagging model
      {"youtube", "", ""},
      {"unknown", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store->ResolveModel(c.id), c.model) << c.id;
    EXPECT_EQ(store->ResolveAgentModel(c.id), c.agent) << c.id;
  }
  ASSERT_TRUE(store->SetAgentModel("openai", "o3").has_value());
  EXPECT_EQ(store->ResolveAgentModel("openai"), "o3");
  ASSERT_TRUE(store->SetAgentModel("openai", "").has_value());
  EXPECT_EQ(store->Snapshot().AgentModels.count("openai"), 0u);
  EXPECT_EQ(store->ResolveAgentModel("openai"), "gpt-4o");
}

TEST_F(StoreTest, MalformedOrWrongTypedFilesAreReadLeniently) {
  dir_.WriteFile("providers.json", R"({"active": 3, "models": {"openai": "m", "gemini": 5}, "agentModels": []})");
  auto store = Open();
  Config c = store->Snapshot();
  EXPECT_EQ(c.Active, "");
  EXPECT_EQ(c.Models, (std::map<std::string, std::string>{{"openai", "m"}}));
  EXPECT_TRUE(c.AgentModels.empty());

  dir_.WriteFile("providers.json", R"({"active": "openai", )");
  EXPECT_EQ(Open()->Snapshot().Active, "");
}

TEST_F(StoreTest, LegacyKeysMoveIntoTheKeyringAndLeaveTheFile) {
  dir_.WriteFile("providers.json",
                 R"({"active": "openai", "keys": {"openai": "sk-old", "youtube": "yt-old", "gemini": ""},
                     "models": {"openai": "gpt-4o-mini"}})",
                 0644);
  auto store = Open();
  EXPECT_EQ(keyring_.Entries(), (std::map<std::string, std::string>{{"openai", "sk-old"}, {"youtube", "yt-old"}}));
  EXPECT_EQ(store->ResolveKey("openai"), "sk-old");
  std::string file = File();
  EXPECT_EQ(file.find("sk-old"), std::string::npos) << file;
  EXPECT_EQ(file.find("\"keys\""), std::string::npos) << file;
  EXPECT_NE(file.find("gpt-4o-mini"), std::string::npos) << file;
}

TEST_F(StoreTest, LegacyKeysStayInTheFileUntilEveryOneIsStored) {
  const std::string legacy = R"({"active": "openai", "keys": {"openai": "sk-old", "youtube": "yt-old"}})";
  dir_.WriteFile("providers.json", legacy);
  keyring_.SetFailPut("youtube");
  {
    auto store = Open();
    EXPECT_EQ(File(), legacy);  // nothing rewritten at load
    EXPECT_EQ(store->ResolveKey("youtube"), "yt-old");
    // A later rewrite still keeps the key that the keyring refused.
    ASSERT_TRUE(store->SetActive("gemini").has_value());
    std::string file = File();
    EXPECT_NE(file.find("yt-old"), std::string::npos) << file;
    EXPECT_EQ(file.find("sk-old"), std::string::npos) << file;
  }
  keyring_.SetFailPut("");
  auto store = Open();
  EXPECT_EQ(keyring_.Entries().at("youtube"), "yt-old");
  EXPECT_EQ(File().find("yt-old"), std::string::npos) << File();
  EXPECT_EQ(store->Snapshot().Active, "gemini");
}

TEST_F(StoreTest, WithoutAKeyringKeysAreRefusedAndNothingIsWritten) {
  keyring_.SetAvailable(false);
  mt::testing::ScopedEnv env("ELEVENLABS_API_KEY", "env-key");
  auto store = Open();
  auto saved = store->SetKey("elevenlabs", "typed-secret");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().Is(kNoSecretStorage));
  EXPECT_EQ(saved.error().Message().find("typed-secret"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.Join("providers.json")));
  // The other settings still save, and the fallback variable still works.
  ASSERT_TRUE(store->SetActive("openai").has_value());
  EXPECT_EQ(File().find("typed-secret"), std::string::npos);
  keyring_.SetAvailable(true);
  ASSERT_TRUE(store->SetKey("elevenlabs", "").has_value());
  EXPECT_EQ(store->ResolveKey("elevenlabs"), "env-key");
}

}  // namespace
}  // namespace mt::providers
