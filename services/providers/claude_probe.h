// The sign-in probe of the command-line assistant: what the settings page
// shows about it, and what tells the taggers whether it can be used.
#pragma once

#include <string>

#include "base/context.h"
#include "services/providers/records.h"

namespace mt::providers {

// Probes the assistant at `binary_path` ("" when it was not found): its
// version run and its sign-in status run, each limited to 5 seconds within
// `ctx`, and the status of ~/.claude.json, ~/.claude and
// ~/.claude/.credentials.json (never their contents). Failures are data:
// a failed version run fills versionError, a failed status run leaves
// loggedIn false, missing files have exists false. Authenticated when the
// status run succeeded, or when both files exist and are not empty.
ClaudeAuthStatus ProbeClaudeAuth(const Context& ctx, const std::string& binary_path);

}  // namespace mt::providers
