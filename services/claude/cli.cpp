/*
 * Runs the assistant executable as a child process through process::Run with an argv built here,
 * and checks its sign-in files on disk. Version and AuthStatus share RunBounded, which caps each
 * output stream at 64 KiB and applies the limit as a timeout. RunCompletion instead derives a
 * context carrying the limit, leaves output uncapped and fills a CompletionRun from the outcome.
 */
#include "services/claude/cli.h"

#include "base/files.h"
#include "base/paths.h"
#include "base/strings.h"

namespace mt::claude {
namespace {

// The short runs print a line or two; the cap only guards against a runaway.
constexpr size_t kShortRunCap = 64 << 10;

Result<process::Outcome> RunBounded(const Context& ctx, const std::string& path,
                                    std::vector<std::string> args, std::chrono::nanoseconds limit) {
  process::Command cmd;
  cmd.argv.push_back(path);
  for (auto& a : args) cmd.argv.push_back(std::move(a));
  process::RunOptions opts;
  opts.timeout = limit;
  opts.stdout_cap = kShortRunCap;
  opts.stderr_cap = kShortRunCap;
  return process::Run(ctx, cmd, opts);
}

bool NonEmptyFile(const std::string& path) {
  if (!files::IsFileNotDir(path)) return false;
  auto size = files::FileSize(path);
  return size && *size > 0;
}

}  // namespace

Result<std::string> Version(const Context& ctx, const std::string& path, std::chrono::nanoseconds limit) {
  // A run that never started fails here; Failure() then covers a started run that exited non-zero
  // or was killed.
  auto run = RunBounded(ctx, path, {"--version"}, limit);
  if (!run) return Fail(run.error());
  if (auto failure = run->Failure()) return Fail(*failure);
  // Trimming before cutting skips leading blanks: "  3.4.5 (Claude Code)\nsecond line" gives
  // "3.4.5 (Claude Code)".
  return std::string(strings::FirstLine(strings::TrimSpace(run->stdout_text)));
}

bool AuthStatus(const Context& ctx, const std::string& path, std::chrono::nanoseconds limit) {
  auto run = RunBounded(ctx, path, {"auth", "status"}, limit);
  return run && run->Success();
}

Result<void> LaunchLogin(const std::string& path) {
  auto started = process::StartDetached({{"x-terminal-emulator", "-e", path, "login"}, {}, {}});
  if (!started) return Fail(started.error());
  return {};
}

bool SignedInFiles(const std::string& home) {
  // Short-circuits, so the credentials file is not looked at once the config file fails.
  return NonEmptyFile(paths::Join(home, ".claude.json")) &&
         NonEmptyFile(paths::Join(home, ".claude", ".credentials.json"));
}

CompletionRun RunCompletion(const Context& ctx, const std::string& path, const std::string& prompt,
                            const std::string& model, std::chrono::nanoseconds limit) {
  if (limit <= std::chrono::nanoseconds::zero()) limit = kCompletionTimeout;
  auto [run_ctx, cancel] = WithTimeout(ctx, std::chrono::duration_cast<Clock::duration>(limit));

  process::Command cmd;
  cmd.argv = {path, "-p", prompt, "--output-format", "json", "--bare"};
  if (!model.empty()) {
    cmd.argv.push_back("--model");
    cmd.argv.push_back(model);
  }
  cmd.dir = paths::TempDir();

  CompletionRun out;
  auto run = process::Run(run_ctx, cmd);
  // Err is read before cancel(), which ends run_ctx itself and would hide whether the deadline was
  // reached.
  if (auto err = run_ctx.Err()) out.deadline_exceeded = err->Is(kDeadlineExceeded);
  cancel();
  if (!run) {
    out.error = run.error();
    return out;
  }
  out.outcome = std::move(*run);
  out.error = out.outcome.Failure();
  out.exited = out.outcome.Exited();
  // Either source marks the deadline: the context's error or the outcome's timed_out flag.
  out.deadline_exceeded = out.deadline_exceeded || out.outcome.timed_out;
  out.reply = DecodeCliReply(out.outcome.stdout_text);
  out.stderr_first_line = std::string(strings::FirstLine(strings::TrimSpace(out.outcome.stderr_text)));
  return out;
}

}  // namespace mt::claude
