/*
 * Tests the lexical path helpers, the typed-path and configuration-folder lookups, and the
 * user-dirs.dirs parser. The HomeEnv fixture sets a fixed $HOME and clears XDG_CONFIG_HOME before
 * each test, then puts back what the process had, so results do not depend on the machine running
 * them.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mt::paths {
namespace {

// Each case is cleaned on its own, with its input added to any failure message; "/../a" shows ".."
// dropped at the root, while "../a/.." keeps a leading ".." that has nothing before it to remove.
TEST(PathsTest, CleanIsLexical) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "."},           {"/", "/"},          {"a/b/", "a/b"},       {"a//b", "a/b"},
      {"/a/./b", "/a/b"},  {"/a/b/../c", "/a/c"}, {"/../a", "/a"},     {"../a/..", ".."},
      {"a/../..", ".."},   {"./", "."},         {"/a/b/c/../../d", "/a/d"}, {"//x", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

TEST(PathsTest, ElementsOfAPath) {
  EXPECT_EQ(Join("/a", "", "b/", "../c"), "/a/c");
  EXPECT_EQ(Join("", ""), "");
  EXPECT_EQ(Dir("/a/b"), "/a");
  EXPECT_EQ(Dir("b"), ".");
  EXPECT_EQ(Dir("/b"), "/");
  EXPECT_EQ(Base("/a/b/"), "b");
  EXPECT_EQ(Base(""), ".");
  EXPECT_EQ(Ext("/x.y/file.WAV"), ".WAV");
  EXPECT_EQ(LowerExt("/x.y/file.WAV"), ".wav");
  EXPECT_EQ(Ext("/x.y/file"), "");
  EXPECT_TRUE(IsWithin("/music", "/music/a.wav"));
  EXPECT_TRUE(IsWithin("/music/", "/music"));
  // "/musical" shares the text prefix "/music" but not the element; the next case shows ".." is
  // resolved before comparing.
  EXPECT_FALSE(IsWithin("/music", "/musical/a.wav"));
  EXPECT_FALSE(IsWithin("/music", "/music/../etc/passwd"));
  EXPECT_TRUE(IsWithin("/", "/etc"));
}

class HomeEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable stays an empty optional, so Restore unsets it again rather than setting it
    // to an empty text.
    if (const char* h = std::getenv("HOME")) old_home_ = h;
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) old_xdg_ = x;
    setenv("HOME", "/home/producer", 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    Restore("HOME", old_home_);
    Restore("XDG_CONFIG_HOME", old_xdg_);
  }
  static void Restore(const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  }
  std::optional<std::string> old_home_, old_xdg_;
};

TEST_F(HomeEnv, TypedPathsAreTrimmedExpandedAndCleaned) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  ~/Samples/ ", "/home/producer/Samples"},
      {"~", "/home/producer"},
      {"~other/x", "~other/x"},
      {"/a/./b/..", "/a"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanUserPath(c.in), c.want) << c.in;
}

TEST_F(HomeEnv, ConfigFolderFollowsXdg) {
  EXPECT_EQ(UserConfigDir().value(), "/home/producer/.config");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(UserConfigDir().value(), "/cfg");
  // A relative XDG_CONFIG_HOME is an error, not a fallback to $HOME/.config.
  setenv("XDG_CONFIG_HOME", "rel", 1);
  EXPECT_FALSE(UserConfigDir().has_value());
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(UserConfigDir().has_value());
  EXPECT_FALSE(HomeDir().has_value());
}

TEST(PathsTest, UserDirsFileIsParsed) {
  std::string text =
      "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"/data/Musik\"\n";
  EXPECT_EQ(ParseUserDirs(text, "XDG_DESKTOP_DIR", "/home/p"), "/home/p/Schreibtisch");
  EXPECT_EQ(ParseUserDirs(text, "XDG_MUSIC_DIR", "/home/p"), "/data/Musik");
  EXPECT_EQ(ParseUserDirs(text, "XDG_VIDEOS_DIR", "/home/p"), "");
}

}  // namespace
}  // namespace mt::paths
