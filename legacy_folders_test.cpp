/*
 * Checks the legacy speech-folder pinning against a fresh temporary home for each case, including
 * that a second run changes nothing, and that dirExists accepts folders only.
 */
#include "legacy_folders.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::app {
namespace {

TEST(PinLegacyOutputDirs, PinsTheSpeechFolderOnlyWhileTheNewDefaultIsMissing) {
  struct Case {
    const char* name;
    bool legacy_exists;
    bool new_exists;
    std::string stored;  // "" = the default; "~" stands for HOME
    std::string want;    // "" = the default stays
  } cases[] = {
      {"legacy kept in use", true, false, "", "~/Music/PebbleLoom Generated/Speech"},
      {"new default exists", true, true, "", ""},
      {"no legacy folder", false, false, "", ""},
      {"user's own folder", true, false, "~/Elsewhere", "~/Elsewhere"},
  };
  for (const auto& c : cases) {
    testing::TempDir home;
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so the default and legacy folders
    // resolve inside it.
    testing::ScopedEnv env_home("HOME", home.Path());
    testing::ScopedEnv env_config("XDG_CONFIG_HOME", home.Join(".config"));
    // Swaps the leading "~" for the temporary home, so "~/Elsewhere" becomes home + "/Elsewhere";
    // an empty path stays empty and means the default.
    auto expand = [&](const std::string& p) { return p.empty() ? p : home.Path() + p.substr(1); };
    if (c.legacy_exists) home.MakeDir("Music/PebbleLoom Generated");
    if (c.new_exists) home.MakeDir("Music/MarrowTide Generated");
    auto store = std::move(*config::NewStore(home.MakeDir("data")));
    if (!c.stored.empty()) ASSERT_TRUE(store->SetSpeechOutputDir(expand(c.stored)));
    pinLegacyOutputDirs(*store);
    // An empty want means the default folder, read under the same HOME the pinning saw.
    const std::string want = c.want.empty() ? config::DefaultSpeechOutputDir() : expand(c.want);
    EXPECT_EQ(store->ResolveSpeechOutputDir(), want) << c.name;
    // A second start leaves a pinned folder alone.
    pinLegacyOutputDirs(*store);
    EXPECT_EQ(store->ResolveSpeechOutputDir(), want) << c.name;
  }
}

TEST(DirExists, IsTrueOnlyForFolders) {
  testing::TempDir dir;
  EXPECT_TRUE(dirExists(dir.MakeDir("a")));
  EXPECT_FALSE(dirExists(dir.WriteFile("f", "x")));
  EXPECT_FALSE(dirExists(dir.Join("missing")));
  // An empty path counts as not a folder.
  EXPECT_FALSE(dirExists(""));
}

}  // namespace
}  // namespace mt::app
