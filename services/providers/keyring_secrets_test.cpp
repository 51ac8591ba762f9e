/*
 * Tests the libsecret-backed Secrets in two settings. With the session bus pointed at a missing
 * socket, calls must fail with kNoSecretStorage and leak no key into the message. Inside a private
 * keyring session, keys set through the provider service or the store must survive reopening and
 * never appear in any file of the data folder. The MT_KEYRING_SESSION variable decides which of
 * the two groups runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "services/providers/secrets.h"
#include "services/providers/service.h"
#include "services/providers/store.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::providers {
namespace {

namespace fs = std::filesystem;

TEST(KeyringSecretsTest, AnUnreachableServiceIsAClearError) {
  // The unreachable case only holds without a keyring, so it is skipped inside the keyring
  // session.
  if (std::getenv("MT_KEYRING_SESSION") != nullptr) GTEST_SKIP() << "a keyring is running";
  // A bus address at a missing path and no DISPLAY leave libsecret no bus to reach.
  mt::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mt-bus");
  mt::testing::ScopedEnv display("DISPLAY", std::nullopt);
  auto secrets = NewKeyringSecrets();
  auto put = secrets->Put("openai", "sk-unreachable-123");
  ASSERT_FALSE(put.has_value());
  EXPECT_TRUE(put.error().Is(kNoSecretStorage)) << put.error().Message();
  EXPECT_TRUE(put.error().Message().starts_with("store provider key of openai: no secret service is available: "))
      << put.error().Message();
  // The key must not appear in the error text.
  EXPECT_EQ(put.error().Message().find("sk-unreachable-123"), std::string::npos);
  EXPECT_FALSE(secrets->LoadAll().has_value());
}

// Runs only inside keyring_session.sh (a private bus with GNOME Keyring).
class KeyringSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("MT_KEYRING_SESSION") == nullptr) GTEST_SKIP() << "needs keyring_session.sh";
  }
  // Each call opens a new store on the same data folder, which acts as a restart.
  std::unique_ptr<Store> Open() { return NewStore(data_.Path(), NewKeyringSecrets()).value(); }
  // True when `needle` appears in any file under the data folder.
  bool InAnyFile(const std::string& needle) {
    for (const auto& entry : fs::recursive_directory_iterator(data_.Path())) {
      if (!entry.is_regular_file()) continue;
      if (files::ReadFile(entry.path().string()).value_or("").find(needle) != std::string::npos) return true;
    }
    return false;
  }

  mt::testing::TempDir data_{"mt-keyring-data"};
  mt::testing::ScopedEnv env_{"OPENAI_API_KEY", std::nullopt};
};

TEST_F(KeyringSessionTest, AKeySetThroughTheServiceSurvivesARestartAndNoFileHoldsIt) {
  const std::string key = "sk-keyring-7f3a9c";
  const std::string yt_key = "yt-keyring-42";
  {
    auto store = Open();
    ClaudeOps ops;
    // The assistant resolver is stubbed to fail, so the service never finds an assistant binary.
    ops.resolve = []() -> Result<std::string> { return Fail("not installed"); };
    auto service = NewService(store.get(), nullptr, ops);
    ASSERT_TRUE(service->SetKey("openai", key).has_value());
    ASSERT_TRUE(service->SetYouTubeKey(yt_key).has_value());
    ASSERT_TRUE(service->SetActive("openai").has_value());
    ASSERT_TRUE(service->SetAgentModel("openai", "gpt-4.1").has_value());
  }
  auto store = Open();
  EXPECT_EQ(store->ResolveKey("openai"), key);
  EXPECT_EQ(store->ResolveKey("youtube"), yt_key);
  EXPECT_EQ(store->Snapshot().Active, "openai");
  EXPECT_FALSE(InAnyFile(key));
  EXPECT_FALSE(InAnyFile(yt_key));

  // Setting an empty key removes that provider's key and leaves the other one in place, as the two
  // reopenings show.
  ASSERT_TRUE(store->SetKey("openai", "").has_value());
  EXPECT_EQ(Open()->ResolveKey("openai"), "");
  EXPECT_EQ(Open()->ResolveKey("youtube"), yt_key);
}

TEST_F(KeyringSessionTest, LegacyKeysMoveIntoTheKeyring) {
  data_.WriteFile("providers.json", R"({"active": "gemini", "keys": {"gemini": "legacy-gem-99"}})", 0600);
  // The first Open moves the legacy key; the file check and the second Open then show it left the
  // JSON file and reached the keyring.
  Open();
  EXPECT_FALSE(InAnyFile("legacy-gem-99"));
  auto store = Open();
  EXPECT_EQ(store->ResolveKey("gemini"), "legacy-gem-99");
  EXPECT_EQ(store->Snapshot().Active, "gemini");
}

}  // namespace
}  // namespace mt::providers
