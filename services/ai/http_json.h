// One JSON exchange with a web API, shared by the three provider calls.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "base/http_client.h"

namespace mt::ai {

// What stands in an error text in place of a key.
inline constexpr std::string_view kKeyMask = "[redacted]";

// Sends `body` (already encoded JSON) with "Content-Type: application/json"
// and the extra headers, within `timeout` and `ctx`, following no redirect.
// A status below 300 returns the body. Any other fails with "%s: %s": the
// status line ("429 Too Many Requests") and the body's first 200 bytes (cut
// at a UTF-8 boundary). Transport failures are returned with their identity
// (kCanceled, kDeadlineExceeded). `secret` is masked in every error text.
Result<std::string> doJSON(const Context& ctx, std::chrono::milliseconds timeout,
                           std::string_view method, const std::string& url,
                           const http::Headers& extra_headers, std::string body,
                           std::string_view secret);

// `text` with every occurrence of `secret` replaced by kKeyMask.
std::string MaskSecret(std::string_view text, std::string_view secret);

// The error with `secret` masked in its message; its identity is kept. The
// error itself when its message does not hold the secret.
Error MaskSecret(const Error& err, std::string_view secret);

// "CODE Reason Phrase" for a status code; the code alone for an unknown one.
std::string StatusLine(int status);

}  // namespace mt::ai
