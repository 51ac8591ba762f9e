/*
 * Runs the command-line assistant once through the claude helpers and turns what it left behind
 * into an answer or an error. callClaudeCLI finds the executable and runs the completion. It then
 * reads the outcome in a fixed order. For a failed run it tries the failure decoded from standard
 * output, then the first line of standard error, then the time-out, then the run's own error. For
 * a clean run whose decoded reply flags an error, it uses the same decoded failure, else the
 * reply's subtype. claudeCLIFailure and firstLine are the text helpers for these steps.
 */
#include "services/ai/claude_cli_direct.h"

#include "base/process.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/claude/cli.h"
#include "services/claude/cli_reply.h"
#include "services/claude/path.h"

namespace mt::ai {

std::string firstLine(std::string_view text) {
  // Trimming comes before cutting, so leading blank lines are skipped: "  \n a b \n c" trims to "a
  // b \n c" and the cut keeps "a b ".
  const std::string_view trimmed = strings::TrimSpace(text);
  return std::string(trimmed.substr(0, trimmed.find('\n')));
}

std::string claudeCLIFailure(std::string_view output) {
  const claude::CliReply reply = claude::DecodeCliReply(output);
  if (!reply.decoded) return "";
  std::string message(strings::TrimSpace(reply.result));
  if (message.empty()) message = std::string(strings::TrimSpace(reply.terminal_reason));
  // A message of exactly "success" counts as no failure, so such a run falls through to its
  // standard error or its own error.
  if (message.empty() || message == "success") return "";
  if (reply.api_error_status > 0) return Sprintf("%s (HTTP %d)", message, reply.api_error_status);
  return message;
}

Result<std::string> callClaudeCLI(const Context& ctx, std::string_view model,
                                  std::string_view prompt, std::chrono::nanoseconds limit) {
  auto path = claude::Resolve();
  if (!path) return Fail(Errorf("claude CLI not found: %w", path.error()));
  // A lookup that succeeds with an empty path is still reported as not installed, with the process
  // layer's not-found error.
  if (path->empty()) return Fail(Errorf("claude CLI not found: %w", Error(process::kExecNotFound)));
  if (limit <= std::chrono::nanoseconds::zero()) limit = claude::kCompletionTimeout;

  const claude::CompletionRun run =
      claude::RunCompletion(ctx, *path, std::string(prompt), std::string(model), limit);
  const std::string& out = run.outcome.stdout_text;

  if (run.error) {
    if (std::string failure = claudeCLIFailure(out); !failure.empty()) {
      return Fail(Sprintf("claude CLI: %s", failure));
    }
    // Standard error is quoted only when the process exited by itself; a killed run goes on to the
    // time-out or its own error.
    if (run.exited) {
      if (std::string line = firstLine(run.outcome.stderr_text); !line.empty()) {
        return Fail(Sprintf("claude CLI: %s", line));
      }
    }
    // The text names `limit`, not the caller's deadline, so a 200 ms caller deadline with a 60 s
    // limit still reads "timed out after 1m0s".
    if (run.deadline_exceeded) return Fail(Sprintf("claude CLI timed out after %v", limit));
    return Fail(Errorf("claude CLI: %w", *run.error));
  }

  const claude::CliReply& reply = run.reply;
  if (reply.decoded && reply.is_error) {
    if (std::string failure = claudeCLIFailure(out); !failure.empty()) {
      return Fail(Sprintf("claude CLI: %s", failure));
    }
    return Fail(Sprintf("claude CLI reported error: %s", reply.subtype));
  }
  // Only the emptiness test trims; the answer keeps its surrounding white space.
  if (reply.decoded && !strings::TrimSpace(reply.result).empty()) return reply.result;
  return std::string(strings::TrimSpace(out));
}

}  // namespace mt::ai
