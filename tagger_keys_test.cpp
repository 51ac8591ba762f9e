/*
 * Checks that ProviderKeySource reads the provider store on every call rather than keeping a
 * snapshot, and that the sign-in check refuses an assistant path that does not exist.
 */
#include "tagger_keys.h"

#include <gtest/gtest.h>

#include "services/providers/secrets.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::app {
namespace {

TEST(ProviderKeySource, FollowsTheStoreAsItChanges) {
  testing::TempDir dir;
  testing::ScopedEnv env_key("OPENAI_API_KEY", "sk-fake-env-key");
  testing::ScopedEnv no_anthropic("ANTHROPIC_API_KEY", std::nullopt);
  // Secrets are kept in memory, and the environment holds a fake OpenAI key and no Anthropic key,
  // so the first lookups can only come from the environment.
  auto store = std::move(*providers::NewStore(dir.Path(), std::make_unique<providers::MemorySecrets>()));
  ProviderKeySource keys(*store);

  EXPECT_EQ(keys.ActiveProvider(), "");
  EXPECT_EQ(keys.ResolveKey("openai"), "sk-fake-env-key");  // the environment's fallback
  EXPECT_EQ(keys.ResolveKey("anthropic"), "");
  const std::string default_model = keys.ResolveModel("openai");
  EXPECT_FALSE(default_model.empty());

  // These changes go through the store after the adapter was built and must show at once through
  // the same adapter.
  ASSERT_TRUE(store->SetActive("anthropic"));
  ASSERT_TRUE(store->SetKey("anthropic", "sk-fake-stored-key"));
  ASSERT_TRUE(store->SetModel("openai", "model-x"));
  ASSERT_TRUE(store->SetAgentModel("openai", "agent-y"));
  EXPECT_EQ(keys.ActiveProvider(), "anthropic");
  EXPECT_EQ(keys.ResolveKey("anthropic"), "sk-fake-stored-key");
  EXPECT_EQ(keys.ResolveModel("openai"), "model-x");
  EXPECT_EQ(keys.ResolveAgentModel("openai"), "agent-y");
  // With the agent model cleared, the adapter must agree with whatever the store itself resolves.
  ASSERT_TRUE(store->SetAgentModel("openai", ""));
  EXPECT_EQ(keys.ResolveAgentModel("openai"), store->ResolveAgentModel("openai"));
}

TEST(ClaudeSignInCheck, AMissingAssistantIsNotSignedIn) {
  testing::TempDir home;
  testing::ScopedEnv env_home("HOME", home.Path());
  EXPECT_FALSE(ClaudeSignInCheck()(Background(), home.Join("no-such-claude")));
}

}  // namespace
}  // namespace mt::app
