// Child processes: started with posix_spawn from an argv vector (never
// through a shell), with an optional working folder and environment
// additions, captured output and a time limit.
//
// A waited run (Run) puts the child into a process group of its own. When
// the time limit passes or the context ends, the whole group is killed with
// SIGKILL, so that grandchildren holding the output pipes die too and the
// run returns promptly. Standard output and standard error are captured
// separately, each up to a cap; the rest is read and discarded.
//
// Every call is safe from any thread (the environment is copied at the
// start, so setenv must not run meanwhile, as ever). No signal is blocked or ignored in the
// calling process: pipes are close-on-exec, and standard input is fed
// through a socket written with MSG_NOSIGNAL, so a child that exits without
// reading it cannot raise SIGPIPE here.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/errors.h"

namespace mt::process {

// The identity of a failed search of $PATH.
inline constexpr ErrorKind kExecNotFound{"executable file not found in $PATH"};

inline constexpr size_t kDefaultOutputCap = size_t{4} << 20;  // 4 MiB per stream

// What to start.
struct Command {
  // argv[0] is the program: a path when it holds a "/", else a name that is
  // looked up on $PATH first (LookPath).
  std::vector<std::string> argv;
  // The working folder; empty keeps the caller's.
  std::string dir;
  // NAME=VALUE pairs set over the inherited environment (later pairs win).
  std::vector<std::pair<std::string, std::string>> env;
};

struct RunOptions {
  // Fed to standard input and then closed; without it the child reads
  // /dev/null.
  std::optional<std::string> stdin_text;
  // Killing time, measured from the start; zero or less means none (the
  // context's deadline still applies).
  std::chrono::nanoseconds timeout{0};
  size_t stdout_cap = kDefaultOutputCap;
  size_t stderr_cap = kDefaultOutputCap;
  // How long the output pipes are still read after the child itself ended
  // (or was killed) while something else keeps them open.
  std::chrono::nanoseconds wait_delay = std::chrono::seconds(2);
};

struct Outcome {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the ending signal, 0 when it exited
  std::string stdout_text;
  std::string stderr_text;
  bool timed_out = false;  // killed because the time limit or the context's deadline passed
  bool canceled = false;   // killed because the context was cancelled
  bool stdout_truncated = false;
  bool stderr_truncated = false;

  bool Exited() const { return signal == 0 && exit_code >= 0; }
  bool Success() const { return signal == 0 && exit_code == 0; }
  // nullopt on success; else "exit status N" or "signal: killed".
  std::optional<Error> Failure() const;
};

// Starts the command and waits for it. An error only when it could not be
// started ("fork/exec PATH: no such file or directory", a failed $PATH
// search, "chdir DIR: ...") or when the context had ended already; every
// run that started gives an Outcome, whatever its end.
Result<Outcome> Run(const Context& ctx, const Command& cmd, const RunOptions& opts = {});

// Starts a program that the caller does not wait for (a terminal window,
// xdg-open): in a session and process group of its own, standard streams on
// /dev/null, reaped by a detached thread so that no zombie stays. Returns
// the child's process id.
Result<int> StartDetached(const Command& cmd);

// Finds an executable. A name holding "/" is checked as it is; any other is
// searched in each entry of $PATH (":"-separated, an empty entry meaning the
// working folder), the first regular file with an execute bit winning.
// Failure: `exec: "NAME": executable file not found in $PATH` (identity
// kExecNotFound), or `exec: "NAME": REASON` for a path checked directly.
Result<std::string> LookPath(std::string_view name);

}  // namespace mt::process
