/*
 * Drives the assistant runs against a scripted fake executable that records each finished run's
 * arguments and working folder in a journal. The sign-in file rule is checked with temporary home
 * folders. The fixture points TMPDIR at its own folder, so the completion's working folder is
 * known.
 */
#include "services/claude/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/files.h"
#include "base/strings.h"
#include "testing/fake_claude_fixture.h"
#include "testing/process_probe.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::claude {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using mt::testing::FakeClaude;
using mt::testing::ScopedEnv;
using mt::testing::TempDir;
using Args = std::vector<std::string>;

class AssistantRunTest : public ::testing::Test {
 protected:
  const std::string fake_ = MT_FAKE_CLAUDE;
  // Scripts replies per subcommand and reads back the journal of finished runs.
  FakeClaude claude_;
  TempDir tmp_{"mt-claude-tmp"};
  ScopedEnv tmpdir_{"TMPDIR", tmp_.Path()};
};

TEST_F(AssistantRunTest, VersionIsTheFirstTrimmedLineOrTheFailure) {
  // Unscripted, the fake prints its default version line.
  EXPECT_EQ(Version(Background(), fake_).value(), "2.1.0 (Claude Code)");

  claude_.Script({{"version", {{"stdout", "  3.4.5 (Claude Code)\nsecond line\n"}}}});
  EXPECT_EQ(Version(Background(), fake_).value(), "3.4.5 (Claude Code)");

  // A non-zero exit is a failure even when stdout holds a version.
  claude_.Script({{"version", {{"stdout", "2.0\n"}, {"exit_code", 1}}}});
  auto failed = Version(Background(), fake_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "exit status 1");

  // Read before the missing-executable run below, so it holds the three runs above.
  auto runs = claude_.Journal();
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& run : runs) EXPECT_EQ(FakeClaude::Args(run), Args{"--version"});

  auto missing = Version(Background(), tmp_.Join("no-claude"));
  ASSERT_FALSE(missing);
  // A path that cannot be executed fails before anything runs, with the exec error text.
  EXPECT_EQ(missing.error().Message(), "fork/exec " + tmp_.Join("no-claude") + ": no such file or directory");
}

TEST_F(AssistantRunTest, VersionPastItsLimitIsKilled) {
  claude_.Script({{"version", {{"sleep_ms", 30000}}}});
  auto t0 = Clock::now();
  auto r = Version(Background(), fake_, 200ms);
  // Finishing well under the 30-second sleep shows the child was killed, not waited for.
  EXPECT_LT(Clock::now() - t0, 10s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "signal: killed");
}

TEST_F(AssistantRunTest, AuthStatusIsItsExitStatus) {
  EXPECT_TRUE(AuthStatus(Background(), fake_));
  claude_.Script({{"status", {{"stdout", "Logged in"}, {"exit_code", 1}}}});
  EXPECT_FALSE(AuthStatus(Background(), fake_));
  claude_.Script({{"status", {{"sleep_ms", 30000}}}});
  EXPECT_FALSE(AuthStatus(Background(), fake_, 200ms));
  // A missing executable gives false, not an error, and leaves no journal entry.
  EXPECT_FALSE(AuthStatus(Background(), tmp_.Join("no-claude")));
  auto runs = claude_.Journal();
  ASSERT_EQ(runs.size(), 2u);  // the killed run never finished
  EXPECT_EQ(FakeClaude::Args(runs[0]), (Args{"auth", "status"}));
}

TEST(SignedInFilesTest, BothFilesMustHoldSomething) {
  struct Case {
    const char* name;
    const char* config;       // nullptr: absent
    const char* credentials;  // nullptr: absent
    bool want;
  } cases[] = {
      {"neither", nullptr, nullptr, false},
      {"config only", "{}", nullptr, false},
      {"credentials only", nullptr, "{}", false},
      {"both", "{}", "{\"k\":1}", true},
      {"empty config", "", "{}", false},
      {"empty credentials", "{}", "", false},
  };
  for (const auto& c : cases) {
    TempDir home;
    if (c.config) home.WriteFile(".claude.json", c.config);
    if (c.credentials) home.WriteFile(".claude/.credentials.json", c.credentials);
    // Each case gets a fresh home folder, so no file carries over between cases.
    EXPECT_EQ(SignedInFiles(home.Path()), c.want) << c.name;
  }
  TempDir odd;
  odd.MakeDir(".claude.json");  // a folder by that name is not a file
  odd.WriteFile(".claude/.credentials.json", "{}");
  EXPECT_FALSE(SignedInFiles(odd.Path()));
}

TEST_F(AssistantRunTest, CompletionArgumentsAndWorkingFolder) {
  // Quotes, a newline, command substitution, backticks and ; | & must arrive as one unchanged
  // argument, showing no shell parsed it.
  const std::string prompt = "Tag \"kick_01.wav\"\nwith $(rm -rf /) and `x` ; | &";
  struct Case {
    std::string model;
    Args want;
  } cases[] = {
      {"", {"-p", prompt, "--output-format", "json", "--bare"}},
      {"sonnet", {"-p", prompt, "--output-format", "json", "--bare", "--model", "sonnet"}},
  };
  for (const auto& c : cases) {
    CompletionRun run = RunCompletion(Background(), fake_, prompt, c.model, 10s);
    // The message is streamed only on failure, when error is set.
    EXPECT_FALSE(run.error) << run.error->Message();
  }
  auto runs = claude_.Journal();
  ASSERT_EQ(runs.size(), 2u);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(FakeClaude::Args(runs[i]), cases[i].want) << cases[i].model;
    // The expected folder is resolved with canonical before it is compared with the folder the
    // fake recorded.
    EXPECT_EQ(runs[i]["cwd"].get<std::string>(), std::filesystem::canonical(tmp_.Path()).string());
  }
}

TEST_F(AssistantRunTest, CompletionOutputIsDecoded) {
  // The fake hands out these replies in order, one per completion run.
  claude_.Script({{"completion",
                   {{"replies",
                     json::array({
                         {{"stdout", R"({"type":"result","subtype":"success","is_error":false,"result":"kick, punchy"})"}},
                         {{"stdout", R"({"is_error":true,"result":"Invalid API key","api_error_status":401,)"
                                     R"("terminal_reason":"auth","extra":[1]})"},
                          {"stderr", "  bad key\nmore\n"},
                          {"exit_code", 1}},
                         {{"stdout", "  plain words\n"}},
                         {{"stdout", R"({"result": 5})"}},
                     })}}}});

  CompletionRun ok = RunCompletion(Background(), fake_, "p", "", 10s);
  EXPECT_FALSE(ok.error);
  EXPECT_TRUE(ok.exited);
  EXPECT_TRUE(ok.reply.decoded);
  EXPECT_EQ(ok.reply.result, "kick, punchy");
  EXPECT_EQ(ok.reply.subtype, "success");
  EXPECT_FALSE(ok.reply.is_error);

  // Exit status 1 sets error while exited stays true; the reply still decodes, and its extra key
  // is ignored.
  CompletionRun refused = RunCompletion(Background(), fake_, "p", "", 10s);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->Message(), "exit status 1");
  EXPECT_TRUE(refused.exited);
  EXPECT_FALSE(refused.deadline_exceeded);
  EXPECT_TRUE(refused.reply.decoded);
  EXPECT_TRUE(refused.reply.is_error);
  EXPECT_EQ(refused.reply.result, "Invalid API key");
  EXPECT_EQ(refused.reply.api_error_status, 401);
  EXPECT_EQ(refused.reply.terminal_reason, "auth");
  // "  bad key\nmore\n" becomes "bad key".
  EXPECT_EQ(refused.stderr_first_line, "bad key");

  CompletionRun plain = RunCompletion(Background(), fake_, "p", "", 10s);
  EXPECT_FALSE(plain.reply.decoded);
  // Undecoded output is kept byte for byte, untrimmed.
  EXPECT_EQ(plain.reply.result, "  plain words\n");

  CompletionRun wrong_type = RunCompletion(Background(), fake_, "p", "", 10s);
  EXPECT_FALSE(wrong_type.reply.decoded);
  // A number under "result" fails the whole document, not just that key.
  EXPECT_EQ(wrong_type.reply.result, R"({"result": 5})");
}

TEST_F(AssistantRunTest, CompletionPastItsLimitKillsTheWholeGroup) {
  // Both processes sleep far past the 2 s limit, so only the kill can end the run.
  claude_.Script({{"completion", {{"sleep_ms", 30000}, {"grandchild", true}, {"grandchild_sleep_ms", 30000}}}});
  auto t0 = Clock::now();
  // Long enough for the fake to start its grandchild even on a busy machine.
  CompletionRun run = RunCompletion(Background(), fake_, "p", "", 2s);
  EXPECT_LT(Clock::now() - t0, 10s);
  // The kill comes from the limit, so the deadline flag is set and no exit status exists.
  EXPECT_TRUE(run.deadline_exceeded);
  EXPECT_FALSE(run.exited);
  ASSERT_TRUE(run.error);
  EXPECT_EQ(run.error->Message(), "signal: killed");
  // A killed run never finishes, so the fake records nothing.
  EXPECT_TRUE(claude_.Journal().empty());

  // The grandchild held stdout open; it died with the group.
  std::string_view note = strings::TrimSpace(run.outcome.stderr_text);
  ASSERT_TRUE(strings::HasPrefix(note, "fake-claude: grandchild ")) << note;
  // The fake reports its grandchild's process id on stderr; the id is parsed from after the fixed
  // prefix.
  pid_t grandchild = std::stoi(std::string(note.substr(std::string_view("fake-claude: grandchild ").size())));
  // The grandchild must be gone within five seconds, which shows the kill reached the whole group.
  EXPECT_TRUE(mt::testing::ProcessGoneWithin(grandchild, 5000ms));
}

TEST_F(AssistantRunTest, CompletionEndsWithTheCallersContext) {
  claude_.Script({{"completion", {{"sleep_ms", 30000}}}});
  auto [ctx, cancel] = WithCancel(Background());
  // cancel is copied into the thread, which ends the caller's context after 200 ms while
  // RunCompletion waits.
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  CompletionRun run = RunCompletion(ctx, fake_, "p", "", 10s);
  canceller.join();
  EXPECT_TRUE(run.outcome.canceled);
  // A cancelled caller is not a deadline, so the flag stays false.
  EXPECT_FALSE(run.deadline_exceeded);
  ASSERT_TRUE(run.error);

  CompletionRun late = RunCompletion(ctx, fake_, "p", "", 10s);  // already ended: nothing starts
  ASSERT_TRUE(late.error);
  // The start failure itself carries the context's kCanceled error.
  EXPECT_TRUE(late.error->Is(kCanceled));
  EXPECT_FALSE(late.exited);
}

TEST_F(AssistantRunTest, LoginOpensATerminalWithAnArgv) {
  TempDir bin;
  std::string record = bin.Join("record");
  // A stand-in terminal that writes down each argument on a line of its own.
  bin.WriteFile("x-terminal-emulator",
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record + ".part\"\n"
                "mv \"" + record + ".part\" \"" + record + "\"\n",
                0755);
  ScopedEnv path("PATH", bin.Path() + ":/usr/bin:/bin");
  // A path with a space, a semicolon and a tilde must reach the terminal as one argument.
  const std::string odd_path = tmp_.Join("my claude; rm -rf ~");
  ASSERT_TRUE(LaunchLogin(odd_path));
  // LaunchLogin does not wait, so the record is polled for up to 10 s; the script's
  // write-then-rename makes the record appear only when complete.
  auto until = Clock::now() + 10s;
  while (!files::IsFileNotDir(record) && Clock::now() < until) std::this_thread::sleep_for(10ms);
  auto text = files::ReadFile(record);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "-e\n" + odd_path + "\nlogin\n");

  // Without a terminal on PATH, the failure is reported at start, not later.
  ScopedEnv no_terminal("PATH", tmp_.Path());
  auto r = LaunchLogin(fake_);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(process::kExecNotFound));
}

}  // namespace
}  // namespace mt::claude
