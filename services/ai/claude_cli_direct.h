// Answering a prompt with one run of the command-line assistant in print
// mode, and turning its output and exit state into an answer or an error a
// user can act on. The caller holds one of the three process-wide assistant
// slots for the run; nothing here takes one, logs or retries.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"

namespace mt::ai {

// One run of "-p PROMPT --output-format json --bare [--model MODEL]" in the
// system's temporary folder, killed after `limit` (0 or less: 60 s) or when
// `ctx` ends. The answer is the reply's "result" as received, or the whole
// output trimmed when it is no such document (or its result is blank).
// Errors, by the first rule that applies:
//   "claude CLI not found: %w"          the assistant is not installed
//   "claude CLI: %s"                    a failed run: the failure named in its
//                                       JSON output (" (HTTP %d)" appended for
//                                       an HTTP status), else the first line
//                                       of its standard error
//   "claude CLI timed out after %s"     the limit (or the caller's deadline)
//                                       ended it, e.g. "1m0s"
//   "claude CLI: %w"                    any other failed run
//   "claude CLI: %s", "claude CLI reported error: %s"
//                                       a run that exited 0 but reports an
//                                       error (the failure, else the subtype)
Result<std::string> callClaudeCLI(const Context& ctx, std::string_view model,
                                  std::string_view prompt, std::chrono::nanoseconds limit);

// The failure named inside the assistant's JSON output: its "result"
// trimmed, else its "terminal_reason" trimmed, with " (HTTP %d)" when
// "api_error_status" is above 0. Empty when the output is no such document,
// or the message is empty or "success". "is_error" plays no part.
std::string claudeCLIFailure(std::string_view output);

// The text trimmed of surrounding white space and cut before its first line
// feed.
std::string firstLine(std::string_view text);

}  // namespace mt::ai
