// The four runs of the command-line assistant, and the sign-in files.
//
// Every run takes the executable's path from Resolve (path.h) and starts it
// directly with an argv, never through a shell. A run past its time limit is
// killed with its whole process group. None of these calls takes a slot of
// sync::AssistantGate(): callers of RunCompletion hold one for the run.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/errors.h"
#include "base/process.h"
#include "services/claude/cli_reply.h"

namespace mt::claude {

inline constexpr std::chrono::seconds kVersionTimeout{5};
inline constexpr std::chrono::seconds kStatusTimeout{5};
// Completion limits: tagging and planning, and agent turns.
inline constexpr std::chrono::seconds kCompletionTimeout{60};
inline constexpr std::chrono::seconds kAgentTurnTimeout{180};

// "PATH --version": the first line of its output, trimmed. A run that could
// not start, exited non-zero or was killed gives its failure ("exit status
// 1", "signal: killed", "fork/exec PATH: ...").
Result<std::string> Version(const Context& ctx, const std::string& path,
                            std::chrono::nanoseconds limit = kVersionTimeout);

// "PATH auth status": true exactly when it exits with status 0 within the
// limit. Its output is not read.
bool AuthStatus(const Context& ctx, const std::string& path,
                std::chrono::nanoseconds limit = kStatusTimeout);

// Opens a new terminal window running "PATH login"
// (x-terminal-emulator -e PATH login). Does not wait; only a failure to
// start the terminal is an error.
Result<void> LaunchLogin(const std::string& path);

// True when ".claude.json" and ".claude/.credentials.json" in `home` both
// exist as files and are not empty. Their contents are not read.
bool SignedInFiles(const std::string& home);

// One completion run, as it ended.
struct CompletionRun {
  // Why the run failed: it could not start, exited non-zero, or was
  // killed. nullopt when it exited with status 0.
  std::optional<Error> error;
  // The run ended with an exit status (it started and was not killed).
  bool exited = false;
  // The run's own time limit (or the caller's deadline) ended it.
  bool deadline_exceeded = false;
  // The raw outcome; empty when the run could not start.
  process::Outcome outcome;
  // Standard output decoded.
  CliReply reply;
  // Standard error, trimmed and cut before its first line feed.
  std::string stderr_first_line;
};

// "PATH -p PROMPT --output-format json --bare [--model MODEL]" in the system
// temporary folder, within `limit` (zero or less: kCompletionTimeout) and
// the caller's context. The prompt is one argument, passed as it is.
CompletionRun RunCompletion(const Context& ctx, const std::string& path, const std::string& prompt,
                            const std::string& model, std::chrono::nanoseconds limit = kCompletionTimeout);

}  // namespace mt::claude
