/*
 * Tests callClaudeCLI against a scripted fake assistant. Each test scripts the fake's completion
 * (standard output, standard error, exit code, sleeps), calls the function and compares the answer
 * or the error text. Some tests also read the fake's journal of runs to check the arguments and
 * the working folder. The fixture resets the claude path state before and after every test and
 * points CLAUDE_CLI_BINARY at the fake binary, so the locator finds the fake.
 */
#include "services/ai/claude_cli_direct.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/context.h"
#include "base/paths.h"
#include "base/textfmt.h"
#include "services/claude/path.h"
#include "testing/fake_claude_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::ai {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class CallClaudeCLI : public ::testing::Test {
 protected:
  // Resetting on both ends means a test neither sees nor leaves behind path state from another
  // test.
  CallClaudeCLI() { claude::ResetForTest(); }
  ~CallClaudeCLI() override { claude::ResetForTest(); }

  mt::testing::FakeClaude fake_;
  mt::testing::ScopedEnv binary_{"CLAUDE_CLI_BINARY", MT_FAKE_CLAUDE};
};

TEST_F(CallClaudeCLI, ArgumentsAndWorkingFolder) {
  fake_.Script(json::parse(R"({"completion": {"stdout": "{\"result\": \"fine\"}"}})"));
  // A prompt with quotes and an ampersand must arrive as one argument, unchanged, which the first
  // expected argument list checks.
  ASSERT_EQ(callClaudeCLI(Background(), "", "tag \"this\" & that", 10s), "fine");
  // Only a non-empty model adds "--model" and its name, after "--bare".
  ASSERT_EQ(callClaudeCLI(Background(), "sonnet", "p2", 10s), "fine");
  const auto runs = fake_.Journal();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(mt::testing::FakeClaude::Args(runs[0]),
            (std::vector<std::string>{"-p", "tag \"this\" & that", "--output-format", "json",
                                      "--bare"}));
  EXPECT_EQ(mt::testing::FakeClaude::Args(runs[1]),
            (std::vector<std::string>{"-p", "p2", "--output-format", "json", "--bare", "--model",
                                      "sonnet"}));
  std::error_code ec;
  // Compared with the canonical form of the temporary folder, so a symbolic link in its path does
  // not make the two differ.
  EXPECT_EQ(runs[0]["cwd"].get<std::string>(),
            std::filesystem::canonical(paths::TempDir(), ec).string());
}

TEST_F(CallClaudeCLI, AnswersAndErrorsByPrecedence) {
  struct Case {
    const char* what;
    json completion;
    bool ok;
    std::string want;
  };
  // The cases follow callClaudeCLI's precedence. A result is kept untrimmed, while plain or
  // blank-result output is trimmed whole. A decoded failure beats standard error, and an empty
  // result falls back to terminal_reason. "success" counts as no message, so standard error is
  // quoted. With nothing to quote, the run's own error is used. On a zero exit that reports an
  // error, the text of result wins, else the subtype.
  const Case cases[] = {
      {"result as received", {{"stdout", R"({"result": "  kick \n", "is_error": false})"}}, true,
       "  kick \n"},
      {"plain text, trimmed", {{"stdout", "  just text \n"}}, true, "just text"},
      {"blank result: the whole output", {{"stdout", R"( {"result": "  "} )"}}, true,
       R"({"result": "  "})"},
      {"failure named in the output, with its HTTP status",
       {{"exit_code", 1},
        {"stdout", R"({"is_error": true, "result": "Invalid API key", "api_error_status": 401})"},
        {"stderr", "ignored"}},
       false, "claude CLI: Invalid API key (HTTP 401)"},
      {"empty result: the terminal reason",
       {{"exit_code", 1}, {"stdout", R"({"result": "", "terminal_reason": "max_turns"})"}}, false,
       "claude CLI: max_turns"},
      {"terminal reason success counts as none: standard error",
       {{"exit_code", 1},
        {"stdout", R"({"result": "", "terminal_reason": "success"})"},
        {"stderr", "\n  first line\nsecond line\n"}},
       false, "claude CLI: first line"},
      {"nothing to say: the run's own failure", {{"exit_code", 3}, {"stdout", ""}}, false,
       "claude CLI: exit status 3"},
      {"success reporting an error by subtype",
       {{"stdout", R"({"is_error": true, "result": "success", "subtype": "error_during_execution"})"}},
       false, "claude CLI reported error: error_during_execution"},
      {"success reporting an error by text",
       {{"stdout", R"({"is_error": true, "result": "Credit balance is too low"})"}}, false,
       "claude CLI: Credit balance is too low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.Script(json{{"completion", c.completion}});
    auto got = callClaudeCLI(Background(), "", "p", 10s);
    // On a mismatch the message shows whichever of answer or error came back.
    ASSERT_EQ(got.has_value(), c.ok) << (got ? *got : got.error().Message());
    EXPECT_EQ(got ? *got : got.error().Message(), c.want);
  }
}

// The fake and a grandchild it starts both sleep 20 s; the 10 s bound holds only if the call does
// not wait for either sleep after the 300 ms limit.
TEST_F(CallClaudeCLI, TimeLimitKillsTheRunAndItsChildren) {
  fake_.Script(json::parse(
      R"({"completion": {"sleep_ms": 20000, "grandchild": true, "grandchild_sleep_ms": 20000}})"));
  const auto start = std::chrono::steady_clock::now();
  auto got = callClaudeCLI(Background(), "", "p", 300ms);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "claude CLI timed out after 300ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The limit prints in the compact form: 60 s as 1m0s.
  EXPECT_EQ(Sprintf("claude CLI timed out after %v", std::chrono::nanoseconds(60s)),
            "claude CLI timed out after 1m0s");
}

// A caller's deadline that fires first is still reported as a time-out naming the call's own 60 s
// limit. A plain cancel gives the run's error under "claude CLI: " with no "timed out" in it.
TEST_F(CallClaudeCLI, CallersDeadlineReadsAsATimeOutCancelDoesNot) {
  fake_.Script(json::parse(R"({"completion": {"sleep_ms": 20000}})"));
  {
    auto [ctx, cancel] = WithTimeout(Background(), 200ms);
    auto got = callClaudeCLI(ctx, "", "p", 60s);
    // The cancel function is called after the call only to release the context.
    cancel();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "claude CLI timed out after 1m0s");
  }
  {
    auto [ctx, cancel] = WithCancel(Background());
    // The jthread joins when the block ends, so cancel never runs after ctx has gone.
    std::jthread canceller([&] {
      std::this_thread::sleep_for(200ms);
      cancel();
    });
    auto got = callClaudeCLI(ctx, "", "p", 60s);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().Message().starts_with("claude CLI: ")) << got.error().Message();
    EXPECT_EQ(got.error().Message().find("timed out"), std::string::npos);
  }
  EXPECT_TRUE(fake_.Journal().empty());
}

// With CLAUDE_CLI_BINARY and NPM_CONFIG_PREFIX unset, PATH set to an empty bin folder and HOME set
// to a fresh folder, the locator has nowhere to find the assistant. The error must wrap its
// not-found text.
TEST(CallClaudeCLINotFound, WrapsTheLocatorsError) {
  mt::testing::TempDir home("mt-ai-home");
  mt::testing::ScopedEnv binary("CLAUDE_CLI_BINARY", std::nullopt);
  mt::testing::ScopedEnv path("PATH", home.MakeDir("bin"));
  mt::testing::ScopedEnv h("HOME", home.Path());
  mt::testing::ScopedEnv npm("NPM_CONFIG_PREFIX", std::nullopt);
  // Reset right before and after, so the call resolves under these variables and the next test
  // does not inherit the result.
  claude::ResetForTest();
  auto got = callClaudeCLI(Background(), "", "p", 1s);
  claude::ResetForTest();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "claude CLI not found: executable file not found in $PATH");
}

TEST(FirstLine, TrimsThenCuts) {
  EXPECT_EQ(firstLine("  \n a b \n c"), "a b ");
  EXPECT_EQ(firstLine(""), "");
}

}  // namespace
}  // namespace mt::ai
