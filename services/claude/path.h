// Finding the command-line assistant's executable, once per process, and
// putting the folders where it and its package manager live on $PATH.
// Starts no process.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::claude {

// The assistant's executable. The first call resolves it: CLAUDE_CLI_BINARY
// (trimmed; an absolute path of an existing non-folder, or a name looked up
// on $PATH), then "claude" on $PATH, then candidatePaths in order. Every
// later call, from any thread, returns the same result. When nothing is
// found the error is process::kExecNotFound ("executable file not found in
// $PATH"). Each outcome writes one log line.
Result<std::string> Resolve();

// Prepends to $PATH, in this order and each only when it is an existing
// folder not yet among $PATH's entries (exact text): the resolved
// executable's folder, the npm global bin folder, ~/.claude/local,
// ~/.local/bin. Logs the additions. Runs Resolve first, so the resolution
// never sees these folders. Called once at start, before other threads use
// the environment.
void EnsurePATH();

// Where the assistant is installed when it is not on $PATH, each only when
// its base folder is known: the npm global bin ($NPM_CONFIG_PREFIX/bin, else
// ~/.npm-global/bin), then ~/.claude/local/claude, then ~/.local/bin/claude.
std::vector<std::string> candidatePaths();

// Forgets the resolution so that the next Resolve runs again. Tests only.
void ResetForTest();

}  // namespace mt::claude
