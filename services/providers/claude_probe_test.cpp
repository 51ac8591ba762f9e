/*
 * Tests the assistant sign-in probe against a scripted fake binary, with HOME pointed at a
 * temporary folder. Also tests the file-description helpers DescribeFile, FormatFileMode and
 * FormatRFC3339Nano. The fake's script sets each subcommand's output, exit code or delay, and its
 * journal records the runs it served.
 */
#include "services/providers/claude_probe.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/json.h"
#include "testing/fake_claude_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::providers {
namespace {

class ProbeTest : public ::testing::Test {
 protected:
  // Member order matters: the temporary home exists before HOME is set to it, and HOME is restored
  // before the folder is removed.
  mt::testing::FakeClaude fake_;
  mt::testing::TempDir home_{"mt-probe-home"};
  mt::testing::ScopedEnv home_env_{"HOME", home_.Path()};
};

TEST_F(ProbeTest, VersionIsTheFirstLineAndStatusDecidesLoggedIn) {
  // The version's leading spaces and every line after the first are dropped. Status has no script
  // entry, and the test expects that to count as logged in.
  fake_.Script({{"version", {{"stdout", "  2.3.1 (Claude Code)\nbuild 77\n"}}}});
  ClaudeAuthStatus s = ProbeClaudeAuth(Background(), MT_FAKE_CLAUDE);
  EXPECT_EQ(s.binaryPath, MT_FAKE_CLAUDE);
  EXPECT_EQ(s.binaryVersion, "2.3.1 (Claude Code)");
  EXPECT_EQ(s.versionError, "");
  EXPECT_TRUE(s.loggedIn);
  EXPECT_TRUE(s.authenticated);
  EXPECT_FALSE(s.configFile.exists);
  EXPECT_EQ(s.configFile.path, home_.Join(".claude.json"));
  EXPECT_EQ(s.credentialsFile.path, home_.Join(".claude/.credentials.json"));
}

TEST_F(ProbeTest, FailuresAreData) {
  fake_.Script({{"version", {{"exit_code", 3}}}, {"status", {{"exit_code", 1}}}});
  ClaudeAuthStatus s = ProbeClaudeAuth(Background(), MT_FAKE_CLAUDE);
  EXPECT_EQ(s.versionError, "exit status 3");
  EXPECT_EQ(s.binaryVersion, "");
  EXPECT_FALSE(s.loggedIn);
  EXPECT_FALSE(s.authenticated);

  ClaudeAuthStatus missing = ProbeClaudeAuth(Background(), home_.Join("no-such-claude"));
  EXPECT_NE(missing.versionError, "");
  EXPECT_FALSE(missing.loggedIn);

  ClaudeAuthStatus none = ProbeClaudeAuth(Background(), "");
  EXPECT_EQ(none.versionError, "");
  // The journal holds only the first probe's version and status runs, since the missing binary
  // never reaches the fake.
  EXPECT_TRUE(fake_.Journal().size() == 2u);  // the empty path runs nothing
}

TEST_F(ProbeTest, AHangingAssistantIsKilledAfterFiveSeconds) {
  fake_.Script({{"version", {{"sleep_ms", 30000}}}, {"status", {{"sleep_ms", 30000}}}});
  // The 300 ms deadline is shorter than both the fake's 30 s sleep and the 5 s per-run limit.
  auto [ctx, cancel] = WithTimeout(Background(), std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  ClaudeAuthStatus s = ProbeClaudeAuth(ctx, MT_FAKE_CLAUDE);
  cancel();
  // The caller's context bounds both runs as well.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(s.versionError, "");
  EXPECT_FALSE(s.loggedIn);
}

TEST_F(ProbeTest, SignedInFilesCountWhenBothAreNotEmpty) {
  fake_.Script({{"status", {{"exit_code", 1}}}});
  home_.WriteFile(".claude.json", "{}", 0600);
  // An empty credentials file does not count, so with a failing status run the probe stays
  // unauthenticated.
  home_.WriteFile(".claude/.credentials.json", "", 0600);
  EXPECT_FALSE(ProbeClaudeAuth(Background(), MT_FAKE_CLAUDE).authenticated);
  home_.WriteFile(".claude/.credentials.json", "{\"t\":1}", 0600);
  ClaudeAuthStatus s = ProbeClaudeAuth(Background(), MT_FAKE_CLAUDE);
  EXPECT_TRUE(s.authenticated);
  EXPECT_FALSE(s.loggedIn);
  // Mode and size come from the 0600 file holding the two bytes "{}".
  EXPECT_EQ(s.configFile.mode, "-rw-------");
  EXPECT_EQ(s.configFile.size, 2);
  EXPECT_EQ(s.stateDir.mode.substr(0, 1), "d");

  // An empty configuration file with a successful status run still counts.
  fake_.Script({});
  home_.WriteFile(".claude.json", "", 0600);
  EXPECT_TRUE(ProbeClaudeAuth(Background(), MT_FAKE_CLAUDE).authenticated);
}

TEST(FileInfoTest, MissingFilesShowTheZeroTimeAndOmitSizeAndMode) {
  json::Writer w;
  w.Value(DescribeFile("/no/such/file"));
  EXPECT_EQ(w.Take(), R"({"path":"/no/such/file","exists":false,"modified":"0001-01-01T00:00:00Z"})");
}

TEST(FileInfoTest, ModesAndTimesAreWrittenTheUsualWay) {
  EXPECT_EQ(FormatFileMode(0100644), "-rw-r--r--");
  EXPECT_EQ(FormatFileMode(040755), "drwxr-xr-x");
  // The type letter comes from the high mode bits: 0100000 gives "-", 040000 "d" and 0120000 "L",
  // and the sticky bit in 0101777 turns it into "t".
  EXPECT_EQ(FormatFileMode(0101777), "trwxrwxrwx");
  EXPECT_EQ(FormatFileMode(0120777), "Lrwxrwxrwx");
  mt::testing::ScopedEnv tz("TZ", "UTC");
  // tzset makes the C library reread TZ after it changes.
  tzset();
  EXPECT_EQ(FormatRFC3339Nano(0, 0), "1970-01-01T00:00:00Z");
  // Nanoseconds are printed with trailing zeros dropped: 500000000 becomes .5, and 120 becomes
  // .00000012 in the next check.
  EXPECT_EQ(FormatRFC3339Nano(1765821845, 500000000), "2025-12-15T18:04:05.5Z");
  mt::testing::ScopedEnv tz2("TZ", "CET-1");
  tzset();
  // In POSIX TZ syntax, CET-1 is one hour east of UTC, so the same instant is written an hour
  // later with +01:00.
  EXPECT_EQ(FormatRFC3339Nano(1765821845, 120), "2025-12-15T19:04:05.00000012+01:00");
}

}  // namespace
}  // namespace mt::providers
