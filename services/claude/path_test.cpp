/*
 * Tests the executable lookup and the PATH widening inside a private temporary tree. LocatorTest
 * sets up a home folder and a one-folder PATH, unsets the override and npm prefix variables, and
 * captures the log. It calls ResetForTest around each test so the process-wide resolution starts
 * fresh, and loops that run several cases reset again for each case. EnsurePathTest adds an
 * executable named by the override, an npm prefix and both home folders, so every folder
 * EnsurePATH considers exists. Log lines are compared as exact text, so any change to a log
 * message needs the matching change here.
 */
#include "services/claude/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

#include "base/process.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "testing/log_capture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::claude {
namespace {

using mt::testing::LogCapture;
using mt::testing::ScopedEnv;
using mt::testing::TempDir;

// A machine of our own: a home folder, a search path with one folder and no
// assistant anywhere until a test puts one there.
class LocatorTest : public ::testing::Test {
 protected:
  // The reset is needed on both sides because the resolution is process-wide: a result left by one
  // test would otherwise be returned to the next.
  LocatorTest() { ResetForTest(); }
  ~LocatorTest() override { ResetForTest(); }

  // Writes a small shell script with mode 0755 under the temporary tree and returns its full path.
  std::string Executable(std::string_view rel) { return dir_.WriteFile(rel, "#!/bin/sh\n", 0755); }
  // Keeps only lines with the lookup's prefix, so log output from other code does not disturb the
  // comparisons.
  std::vector<std::string> ClaudeLines() const {
    std::vector<std::string> out;
    for (auto& l : log_.Lines()) {
      if (strings::HasPrefix(l, "[claude]")) out.push_back(l);
    }
    return out;
  }

  // Members are built in declaration order: dir_ must exist before home_ and bin_ are made in it,
  // and those must exist before the ScopedEnv members point HOME and PATH at them.
  TempDir dir_{"mt-claude-path"};
  std::string home_ = dir_.MakeDir("home");
  std::string bin_ = dir_.MakeDir("bin");
  ScopedEnv home_env_{"HOME", home_};
  ScopedEnv path_env_{"PATH", bin_};
  // A std::nullopt value unsets the variable for the test's lifetime.
  ScopedEnv binary_env_{"CLAUDE_CLI_BINARY", std::nullopt};
  ScopedEnv npm_env_{"NPM_CONFIG_PREFIX", std::nullopt};
  LogCapture log_;
};

TEST_F(LocatorTest, ExplicitAbsolutePathIsTakenAsItIs) {
  std::string exe = Executable("elsewhere/claude-custom");
  ScopedEnv binary("CLAUDE_CLI_BINARY", exe);
  EXPECT_EQ(Resolve().value(), exe);
  EXPECT_EQ(ClaudeLines(), std::vector<std::string>{"[claude] resolved binary via CLAUDE_CLI_BINARY: " + exe});
}

TEST_F(LocatorTest, ExplicitFolderOrMissingFileFallsBackToPATH) {
  std::string on_path = Executable("bin/claude");
  // A folder (the temporary root) and a path that does not exist both fail the absolute branch and
  // fall through to the PATH lookup, which finds bin/claude.
  for (std::string value : {dir_.Path(), dir_.Join("missing/claude")}) {
    ResetForTest();
    // A fresh capture per case keeps earlier iterations' lines out of the comparison.
    LogCapture log;
    ScopedEnv binary("CLAUDE_CLI_BINARY", value);
    EXPECT_EQ(Resolve().value(), on_path) << value;
    std::vector<std::string> want = {
        "[claude] CLAUDE_CLI_BINARY=\"" + value + "\" did not resolve; falling back to PATH + candidates",
        "[claude] resolved binary on PATH: " + on_path,
    };
    EXPECT_EQ(log.Lines(), want);
  }
}

TEST_F(LocatorTest, ExplicitBareNameIsTrimmedAndSearchedOnPATH) {
  std::string exe = Executable("bin/my-claude");
  // The blanks and the trailing newline must be trimmed before the PATH lookup, or bin/my-claude
  // would not be found.
  ScopedEnv binary("CLAUDE_CLI_BINARY", "  my-claude \n");
  EXPECT_EQ(Resolve().value(), exe);
  EXPECT_EQ(ClaudeLines(), std::vector<std::string>{"[claude] resolved binary via CLAUDE_CLI_BINARY (PATH): " + exe});
}

// With nothing installed, the summary lists all three home-based candidates in candidatePaths
// order; the npm entry falls back to ~/.npm-global because the prefix is unset.
TEST_F(LocatorTest, NotFoundAnywhereNamesEveryCandidate) {
  auto r = Resolve();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(process::kExecNotFound));
  EXPECT_EQ(r.error().Message(), "executable file not found in $PATH");
  EXPECT_EQ(ClaudeLines(), std::vector<std::string>{
                               "[claude] binary not found; searched PATH + 3 candidate paths: " + home_ +
                               "/.npm-global/bin/claude, " + home_ + "/.claude/local/claude, " + home_ +
                               "/.local/bin/claude"});
}

TEST_F(LocatorTest, CandidatesDependOnTheKnownFolders) {
  EXPECT_EQ(candidatePaths(), (std::vector<std::string>{home_ + "/.npm-global/bin/claude",
                                                       home_ + "/.claude/local/claude",
                                                       home_ + "/.local/bin/claude"}));
  // Each ScopedEnv stacks on the one before it: the prefix replaces the npm entry, unsetting HOME
  // leaves only that entry, and unsetting the prefix as well leaves none.
  ScopedEnv npm("NPM_CONFIG_PREFIX", "/opt/npm");
  EXPECT_EQ(candidatePaths().front(), "/opt/npm/bin/claude");
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(candidatePaths(), std::vector<std::string>{"/opt/npm/bin/claude"});
  ScopedEnv no_npm("NPM_CONFIG_PREFIX", std::nullopt);
  EXPECT_TRUE(candidatePaths().empty());
}

TEST_F(LocatorTest, FirstExistingCandidateWinsAndFoldersAreSkipped) {
  // The folder at the second candidate must be skipped, and the third candidate wins even with
  // mode 0644.
  dir_.MakeDir("home/.claude/local/claude");  // a folder in the way
  std::string local_bin = dir_.WriteFile("home/.local/bin/claude", "x", 0644);
  EXPECT_EQ(Resolve().value(), local_bin);
  EXPECT_EQ(ClaudeLines(), std::vector<std::string>{"[claude] resolved binary via candidate path: " + local_bin});
}

TEST_F(LocatorTest, CandidatesWithPatternCharactersAreGlobbed) {
  dir_.WriteFile("real/.local/bin/claude", "x", 0755);
  dir_.MakeDir("folders/.local/bin/claude");
  // HOME becomes a pattern, so every candidate under it is globbed. "[e]" and "?" both match
  // "real", an unclosed "[" is a glob error, "nothing*" matches nothing, and "[s]" matches only
  // the folder made above.
  struct Case {
    std::string home;       // a pattern once it is in the candidate paths
    std::string resolved;   // empty: not found, `searched` is the last candidate's note
    std::string searched;
  } cases[] = {
      {dir_.Join("r[e]al"), dir_.Join("real/.local/bin/claude"), ""},
      {dir_.Join("r?al"), dir_.Join("real/.local/bin/claude"), ""},
      {dir_.Join("re[al"), "", dir_.Join("re[al/.local/bin/claude") + " (glob error: syntax error in pattern)"},
      {dir_.Join("nothing*"), "", dir_.Join("nothing*/.local/bin/claude") + " (no matches)"},
      {dir_.Join("folder[s]"), "",
       dir_.Join("folder[s]/.local/bin/claude") + " (matches present but not executable files)"},
  };
  for (const auto& c : cases) {
    ResetForTest();
    LogCapture log;
    ScopedEnv home("HOME", c.home);
    auto r = Resolve();
    auto lines = log.Lines();
    // Exactly one line per case: a success logs only the winning glob, and a failure logs only the
    // summary, which ends with the last candidate's note.
    ASSERT_EQ(lines.size(), 1u) << c.home;
    if (!c.resolved.empty()) {
      ASSERT_TRUE(r) << c.home;
      EXPECT_EQ(*r, c.resolved);
      EXPECT_EQ(lines[0], "[claude] resolved binary via candidate glob \"" + c.home + "/.local/bin/claude\": " +
                              c.resolved);
    } else {
      EXPECT_FALSE(r) << c.home;
      EXPECT_TRUE(strings::HasSuffix(lines[0], ", " + c.searched)) << lines[0];
    }
  }
}

TEST_F(LocatorTest, ResolutionRunsOnceForEveryThread) {
  std::string exe = Executable("bin/claude");
  std::vector<std::future<Result<std::string>>> callers;
  // Eight concurrent first calls must all get the same path, and the single log line checked below
  // shows that ResolveOnce ran only once.
  for (int i = 0; i < 8; ++i) callers.push_back(std::async(std::launch::async, [] { return Resolve(); }));
  for (auto& c : callers) EXPECT_EQ(c.get().value(), exe);
  // Installed elsewhere afterwards: noticed only by a new process.
  ScopedEnv binary("CLAUDE_CLI_BINARY", Executable("other/claude"));
  EXPECT_EQ(Resolve().value(), exe);
  EXPECT_EQ(ClaudeLines().size(), 1u);
}

class EnsurePathTest : public LocatorTest {
 protected:
  // The override member below is set before this body writes tools/claude, which works because
  // Resolve runs only inside the tests. All four folders EnsurePATH considers then exist.
  EnsurePathTest() {
    resolved_ = Executable("tools/claude");
    npm_bin_ = dir_.MakeDir("npm/bin");
    claude_local_ = dir_.MakeDir("home/.claude/local");
    local_bin_ = dir_.MakeDir("home/.local/bin");
  }
  std::string tools() const { return dir_.Join("tools"); }
  std::string resolved_, npm_bin_, claude_local_, local_bin_;
  ScopedEnv binary_{"CLAUDE_CLI_BINARY", dir_.Join("tools/claude")};
  ScopedEnv npm_{"NPM_CONFIG_PREFIX", dir_.Join("npm")};
};

TEST_F(EnsurePathTest, PrependsTheMissingFoldersOnce) {
  // The expected prefix in EnsurePATH's order: resolved folder, npm bin, ~/.claude/local,
  // ~/.local/bin.
  const std::string all = tools() + ":" + npm_bin_ + ":" + claude_local_ + ":" + local_bin_;
  struct Case {
    std::string old_path, want;
    size_t added;
  } cases[] = {
      {"/usr/bin", all + ":/usr/bin", 4},
      {"", all, 4},
      {"/usr/bin:" + local_bin_, tools() + ":" + npm_bin_ + ":" + claude_local_ + ":/usr/bin:" + local_bin_, 3},
      // Exact text only: another case or a trailing separator is a different entry.
      {local_bin_ + "/", all + ":" + local_bin_ + "/", 4},
      {strings::ToUpperASCII(claude_local_), all + ":" + strings::ToUpperASCII(claude_local_), 4},
  };
  for (const auto& c : cases) {
    // Each case resets, so Resolve runs and logs again. The last log line must name the count and
    // start with the tools folder, which is always added first here.
    ResetForTest();
    LogCapture log;
    ScopedEnv path("PATH", c.old_path);
    EnsurePATH();
    EXPECT_EQ(std::getenv("PATH"), c.want) << c.old_path;
    auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(strings::HasPrefix(lines.back(), "[claude] PATH augmented with " + FormatInt(int64_t(c.added)) +
                                                     " dir(s): " + tools() + ", "))
        << lines.back();
  }
}

TEST_F(EnsurePathTest, MissingFoldersAndNothingToAddChangeNothing) {
  // Removing two folders shows that missing folders are skipped without a message; only tools and
  // ~/.claude/local remain to be added.
  std::filesystem::remove_all(npm_bin_);
  std::filesystem::remove_all(local_bin_);
  {
    ScopedEnv path("PATH", "/usr/bin");
    EnsurePATH();
    EXPECT_STREQ(std::getenv("PATH"), (tools() + ":" + claude_local_ + ":/usr/bin").c_str());
  }
  ResetForTest();
  LogCapture log;
  std::string full = tools() + ":" + claude_local_;
  ScopedEnv path("PATH", full);
  // Both remaining folders are already on PATH, so nothing is added: PATH keeps its text and no
  // augmentation line is logged.
  EnsurePATH();
  EXPECT_EQ(std::getenv("PATH"), full);
  for (auto& l : log.Lines()) EXPECT_FALSE(strings::HasPrefix(l, "[claude] PATH augmented")) << l;
}

}  // namespace
}  // namespace mt::claude
