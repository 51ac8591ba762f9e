/*
 * Tests process::Run, StartDetached and LookPath by running real /bin/sh scripts and small system
 * tools, then checking Outcome fields, error texts and error kinds. MustRun wraps Run so a start
 * failure fails the test with its message but still gives back an Outcome, letting each test read
 * fields without a check of its own. The tests cover exit codes and signals, separate and capped
 * capture of the two output streams, stdin feeding, time limits and context ends that kill the
 * process group, environment, working folder, start errors, descriptor inheritance and concurrent
 * runs. LookPathTest builds a temporary tree of executable and plain files to pin down the PATH
 * search rules.
 */
#include "base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <thread>

#include "base/files.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "testing/process_probe.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::process {
namespace {

using namespace std::chrono_literals;
using mt::testing::ScopedEnv;
using mt::testing::TempDir;

// On a failed start this records a nonfatal failure with the error message and returns a
// value-initialized Outcome, so the caller goes on and its field checks fail too instead of
// crashing.
Outcome MustRun(const Command& cmd, const RunOptions& opts = {}, const Context& ctx = Background()) {
  auto r = process::Run(ctx, cmd, opts);
  EXPECT_TRUE(r) << (r ? "" : r.error().Message());
  return r ? *r : Outcome{};
}

// The two empty braces are the dir and env fields of Command, so the script runs in the inherited
// folder and environment.
Command Sh(std::string script) { return Command{{"/bin/sh", "-c", std::move(script)}, {}, {}}; }

// A child ending by a signal reports exit_code -1 together with the signal number, and a clean
// exit has no Failure at all.
TEST(ProcessTest, ExitStatesAndTheirTexts) {
  struct Case {
    std::string script;
    int exit_code, signal;
    std::string failure;
  } cases[] = {
      {"exit 0", 0, 0, ""},
      {"exit 3", 3, 0, "exit status 3"},
      {"kill -TERM $$", -1, SIGTERM, "signal: terminated"},
      {"kill -KILL $$", -1, SIGKILL, "signal: killed"},
  };
  for (const auto& c : cases) {
    Outcome o = MustRun(Sh(c.script));
    EXPECT_EQ(o.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(o.signal, c.signal) << c.script;
    auto f = o.Failure();
    // An absent Failure compares as the empty string, which is what the first case expects.
    EXPECT_EQ(f ? f->Message() : "", c.failure) << c.script;
    // These runs end on their own, so neither the time-limit flag nor the cancel flag may be set.
    EXPECT_FALSE(o.timed_out || o.canceled) << c.script;
  }
}

TEST(ProcessTest, CapturesBothStreamsSeparately) {
  // The shell's printf turns the escaped \n into a real newline, and since neither printf adds a
  // trailing newline, the captured texts must match exactly.
  Outcome o = MustRun(Sh("printf 'out\\nline2'; printf 'err' >&2"));
  EXPECT_EQ(o.stdout_text, "out\nline2");
  EXPECT_EQ(o.stderr_text, "err");
  EXPECT_TRUE(o.Success());
}

// With stdout_cap at 10, only the first 10 of the 200000 x bytes are kept, while stderr is checked
// against its own, unreached cap.
TEST(ProcessTest, OutputBeyondTheCapIsDiscardedAndFlagged) {
  RunOptions opts;
  opts.stdout_cap = 10;
  // 200 KB is more than a pipe holds: the child only finishes when we keep reading.
  Outcome o = MustRun(Sh("head -c 200000 /dev/zero | tr '\\0' x; printf e >&2"), opts);
  // Truncated output is not a failure: the child still exits 0.
  EXPECT_TRUE(o.Success());
  EXPECT_EQ(o.stdout_text, std::string(10, 'x'));
  EXPECT_TRUE(o.stdout_truncated);
  EXPECT_EQ(o.stderr_text, "e");
  EXPECT_FALSE(o.stderr_truncated);
}

// cat /dev/zero never ends, so only the 300 ms timeout stops it, and however much it wrote by then
// the capture holds exactly 1000 bytes.
TEST(ProcessTest, EndlessOutputStillEndsAtTheLimit) {
  RunOptions opts;
  opts.timeout = 300ms;
  opts.stdout_cap = 1000;
  auto t0 = Clock::now();
  Outcome o = MustRun({{"/bin/cat", "/dev/zero"}, {}, {}}, opts);
  // The 10 s bound catches a hang, not a slow machine.
  EXPECT_LT(Clock::now() - t0, 10s);
  EXPECT_TRUE(o.timed_out);
  EXPECT_EQ(o.stdout_text.size(), 1000u);
  EXPECT_TRUE(o.stdout_truncated);
}

// With stdin_text set, cat echoes it back byte for byte; without it, cat sees end of input at once
// and prints nothing.
TEST(ProcessTest, StandardInputIsFedOrNull) {
  RunOptions opts;
  opts.stdin_text = "hello\nworld";
  EXPECT_EQ(MustRun({{"/bin/cat"}, {}, {}}, opts).stdout_text, "hello\nworld");
  EXPECT_EQ(MustRun({{"/bin/cat"}, {}, {}}).stdout_text, "");
  // A child that never reads a large input neither blocks us nor raises SIGPIPE here.
  opts.stdin_text = std::string(1 << 20, 'a');
  // 1 << 20 is 1 MiB of input the shell never reads.
  EXPECT_TRUE(MustRun(Sh("exit 0"), opts).Success());
}

TEST(ProcessTest, TimeLimitKillsTheWholeGroup) {
  RunOptions opts;
  opts.timeout = 1500ms;  // time for the shell to start its grandchild, even on a busy machine
  auto t0 = Clock::now();
  // The grandchild holds stdout; without killing the group the read would last 30 s.
  Outcome o = MustRun(Sh("sleep 30 & echo $!; sleep 30"), opts);
  // The check only passes if the kill reached the backgrounded sleep as well, since it holds the
  // pipe.
  EXPECT_LT(Clock::now() - t0, 10s);
  EXPECT_TRUE(o.timed_out);
  EXPECT_FALSE(o.canceled);
  // The shell itself ends by SIGKILL, the signal the time limit sends.
  EXPECT_EQ(o.signal, SIGKILL);
  // echo $! printed the background sleep's pid, read back here to check that the group kill
  // reached it.
  pid_t grandchild = std::stoi(std::string(strings::TrimSpace(o.stdout_text)));
  EXPECT_TRUE(mt::testing::ProcessGoneWithin(grandchild, 5000ms));
}

TEST(ProcessTest, ContextDeadlineAndCancelKillTheRun) {
  // A context deadline is reported as timed_out, just like RunOptions.timeout.
  auto [deadline_ctx, c1] = WithTimeout(Background(), 200ms);
  auto t0 = Clock::now();
  Outcome o = MustRun(Sh("sleep 30"), {}, deadline_ctx);
  EXPECT_LT(Clock::now() - t0, 10s);
  EXPECT_TRUE(o.timed_out);

  // Cancelling from another thread after 200 ms is reported as canceled, not timed_out, and the
  // child still ends by SIGKILL.
  auto [ctx, cancel] = WithCancel(Background());
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  t0 = Clock::now();
  o = MustRun(Sh("sleep 30"), {}, ctx);
  // Joined before the checks so the canceller is finished with cancel whatever they find.
  canceller.join();
  EXPECT_LT(Clock::now() - t0, 10s);
  EXPECT_TRUE(o.canceled);
  EXPECT_FALSE(o.timed_out);
  EXPECT_EQ(o.signal, SIGKILL);

  // An ended context starts nothing.
  auto r = process::Run(ctx, Sh("exit 0"));
  // ctx was cancelled above, so Run fails with kCanceled instead of starting the shell.
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(kCanceled));
}

TEST(ProcessTest, ChildThatLeavesItsPipesWithAnotherSessionDoesNotHangTheRun) {
  RunOptions opts;
  opts.wait_delay = 200ms;
  auto t0 = Clock::now();
  // setsid puts the sleeper out of reach of the group; it keeps stdout open.
  Outcome o = MustRun(Sh("setsid sleep 3 & printf started"), opts);
  // The shell exits at once, but the detached sleep keeps stdout open for 3 s; with wait_delay at
  // 200 ms the run must still end well under 2500 ms and keep what was written before.
  EXPECT_LT(Clock::now() - t0, 2500ms);
  EXPECT_TRUE(o.Success());
  EXPECT_EQ(o.stdout_text, "started");
}

// cmd.env replaces one variable and adds another, while the third comes from the parent unchanged;
// the | separators would show an empty field if any value were lost.
TEST(ProcessTest, EnvironmentIsInheritedWithOverrides) {
  ScopedEnv inherited("MT_PROCESS_INHERITED", "from-parent");
  ScopedEnv replaced("MT_PROCESS_REPLACED", "old");
  Command cmd = Sh("printf '%s|%s|%s' \"$MT_PROCESS_INHERITED\" \"$MT_PROCESS_REPLACED\" \"$MT_PROCESS_NEW\"");
  cmd.env = {{"MT_PROCESS_REPLACED", "new"}, {"MT_PROCESS_NEW", "added"}};
  EXPECT_EQ(MustRun(cmd).stdout_text, "from-parent|new|added");
}

// pwd -P prints the physical path, so the expected value is canonicalised too, in case the
// temporary folder sits behind a symlink.
TEST(ProcessTest, WorkingFolder) {
  TempDir dir;
  Command cmd{{"/bin/pwd", "-P"}, dir.Path(), {}};
  EXPECT_EQ(strings::TrimSpace(MustRun(cmd).stdout_text),
            std::filesystem::canonical(dir.Path()).string());

  // A folder that doesn't exist makes Run itself fail with a chdir error, rather than giving an
  // Outcome with a nonzero exit.
  cmd.dir = dir.Join("missing");
  auto r = process::Run(Background(), cmd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "chdir " + dir.Join("missing") + ": no such file or directory");
}

// Three start failures: a missing absolute path, a file without execute bits (0644), and a bare
// name not on PATH, which goes through the PATH search and so gets the exec-not-found text.
TEST(ProcessTest, StartFailuresAreErrors) {
  TempDir dir;
  std::string plain = dir.WriteFile("plain", "#!/bin/sh\n", 0644);
  struct Case {
    std::string program, want;
  } cases[] = {
      {dir.Join("missing"), "fork/exec " + dir.Join("missing") + ": no such file or directory"},
      {plain, "fork/exec " + plain + ": permission denied"},
      {"mt-no-such-program", "exec: \"mt-no-such-program\": executable file not found in $PATH"},
  };
  for (const auto& c : cases) {
    auto r = process::Run(Background(), Command{{c.program}, {}, {}});
    ASSERT_FALSE(r) << c.program;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  // Besides the text, the error kinds tell a missing path (kNotExist) from a failed PATH search
  // (kExecNotFound).
  EXPECT_TRUE(process::Run(Background(), Command{{dir.Join("missing")}, {}, {}}).error().Is(kNotExist));
  EXPECT_TRUE(process::Run(Background(), Command{{"mt-no-such-program"}, {}, {}}).error().Is(kExecNotFound));
}

// The descriptor is opened without close-on-exec, so only Run's own handling can keep it out of
// the child.
TEST(ProcessTest, OpenDescriptorsDoNotLeakIntoTheChild) {
  TempDir dir;
  int fd = ::open(dir.WriteFile("f", "x").c_str(), O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  // /proc/self/fd/N exists inside the shell only if descriptor N was inherited, and then printf
  // writes the marker.
  Outcome o = MustRun(Sh("test -e /proc/self/fd/" + FormatInt(fd) + " && printf leaked"));
  ::close(fd);
  EXPECT_EQ(o.stdout_text, "");
}

// Eight threads each run five echo commands with distinct texts, so capture mixed up between
// concurrent runs would show as a mismatch; a thread returns false at its first error or mismatch.
TEST(ProcessTest, ConcurrentRunsKeepTheirOwnOutput) {
  std::vector<std::future<bool>> runs;
  for (int t = 0; t < 8; ++t) {
    runs.push_back(std::async(std::launch::async, [t] {
      for (int i = 0; i < 5; ++i) {
        std::string want = FormatInt(t) + "-" + FormatInt(i);
        // -n stops echo from adding a newline, so the text compares exactly.
        auto r = process::Run(Background(), Command{{"/bin/echo", "-n", want}, {}, {}});
        if (!r || r->stdout_text != want) return false;
      }
      return true;
    }));
  }
  for (auto& f : runs) EXPECT_TRUE(f.get());
}

TEST(ProcessTest, DetachedProgramRunsInItsOwnSessionAndIsReaped) {
  TempDir dir;
  std::string mark = dir.Join("mark");
  // $0 is the mark path, the first argument after the -c script; the script creates that file and
  // then sleeps 0.2 s.
  auto pid = StartDetached(Command{{"/bin/sh", "-c", ": > \"$0\"; sleep 0.2", mark}, {}, {}});
  ASSERT_TRUE(pid) << pid.error().Message();
  // A session id different from the test's own shows the child started in a new session.
  EXPECT_NE(::getsid(*pid), ::getsid(0));
  // Reaped by us: no zombie is left behind.
  auto until = Clock::now() + 10s;
  // /proc/<pid> remains while the child is a zombie, so its disappearance within 10 s means the
  // child both ended and was reaped.
  while (std::filesystem::exists("/proc/" + FormatInt(*pid)) && Clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(std::filesystem::exists("/proc/" + FormatInt(*pid)));
  // The mark file shows the script really ran before it ended.
  EXPECT_TRUE(files::IsFileNotDir(mark));

  // A missing program is reported by StartDetached itself as kNotExist.
  auto missing = StartDetached(Command{{dir.Join("nope")}, {}, {}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(kNotExist));
}

// first/ holds a non-executable tool and a folder named folder, second/ holds executable files
// with both names, and cwd/here serves the empty-entry test.
class LookPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_ = dir_.MakeDir("first");
    second_ = dir_.MakeDir("second");
    dir_.WriteFile("first/tool", "#!/bin/sh\n", 0644);  // not executable: skipped
    dir_.WriteFile("second/tool", "#!/bin/sh\n", 0755);
    dir_.MakeDir("first/folder");  // a folder is never the answer
    dir_.WriteFile("second/folder", "#!/bin/sh\n", 0755);
    dir_.WriteFile("cwd/here", "#!/bin/sh\n", 0755);
  }
  TempDir dir_;
  std::string first_, second_;
};

// The third case gives an entry with a trailing slash and still expects a single slash in the
// result; an empty PATH or an empty name finds nothing.
TEST_F(LookPathTest, SearchesEachEntryForAnExecutableFile) {
  struct Case {
    std::string path_env, name, want;
  } cases[] = {
      {first_ + ":" + second_, "tool", second_ + "/tool"},
      {first_ + ":" + second_, "folder", second_ + "/folder"},
      {second_ + "/:" + first_, "tool", second_ + "/tool"},
      {first_, "tool", ""},
      {"", "tool", ""},
      {first_ + ":" + second_, "", ""},
  };
  for (const auto& c : cases) {
    ScopedEnv path("PATH", c.path_env);
    auto r = LookPath(c.name);
    // An empty want means the search must fail with kExecNotFound and the quoted name in its
    // message.
    if (c.want.empty()) {
      ASSERT_FALSE(r) << c.path_env << " " << c.name;
      EXPECT_TRUE(r.error().Is(kExecNotFound));
      EXPECT_EQ(r.error().Message(), "exec: \"" + c.name + "\": executable file not found in $PATH");
    } else {
      ASSERT_TRUE(r) << c.path_env << " " << c.name << ": " << r.error().Message();
      EXPECT_EQ(*r, c.want);
    }
  }
}

// The entry between the two colons is empty, and the match comes back as ./here, relative to the
// working folder, not as an absolute path.
TEST_F(LookPathTest, EmptyEntryMeansTheWorkingFolder) {
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Join("cwd"));
  ScopedEnv path("PATH", first_ + "::" + second_);
  auto r = LookPath("here");
  // The old folder is restored before any ASSERT, so a failing assertion can't leave later tests
  // running in the temporary folder.
  std::filesystem::current_path(old);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "./here");
}

// A name with a slash skips the PATH search: an executable path comes back as given, a
// non-executable one is permission denied, and a missing one carries the stat error and kNotExist.
TEST_F(LookPathTest, NameWithASlashIsCheckedDirectly) {
  ScopedEnv path("PATH", second_);
  EXPECT_EQ(LookPath(second_ + "/tool").value(), second_ + "/tool");
  auto not_exec = LookPath(first_ + "/tool");
  ASSERT_FALSE(not_exec);
  EXPECT_EQ(not_exec.error().Message(), "exec: \"" + first_ + "/tool\": permission denied");
  auto missing = LookPath(first_ + "/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "exec: \"" + first_ + "/none\": stat " + first_ + "/none: no such file or directory");
  EXPECT_TRUE(missing.error().Is(kNotExist));
}

}  // namespace
}  // namespace mt::process
