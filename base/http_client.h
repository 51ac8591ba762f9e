// One HTTP exchange over libcurl: method, address, headers and body out;
// status, headers and body back.
//
// What every exchange does: no redirect is followed (a 3xx is returned as
// it came); only http and https; nothing is ever printed (no verbose
// output); loopback addresses never go through a proxy; TLS peers are
// verified against the system's certificates, or against `ca_file`.
//
// Time: `timeout` bounds the whole exchange, connection to last byte, and
// the context's deadline bounds it too (the earlier one wins); cancelling
// the context aborts it within a fraction of a second. Both end the call
// with the context error's identity (kDeadlineExceeded, kCanceled) in a
// message that names the request: `Get "http://...": context deadline
// exceeded`.
//
// The body is either collected into Response::body, or handed piece by
// piece to a BodySink as it arrives (Response::body stays empty); either
// way at most `max_body_bytes` are accepted, beyond which the exchange fails.
//
// Every call is safe from any thread; each uses its own connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/errors.h"

namespace mt::http {

inline constexpr size_t kDefaultMaxBody = size_t{64} << 20;  // 64 MiB

// The identity of a body longer than the request allows.
inline constexpr ErrorKind kBodyTooLarge{"response body too large"};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;  // sent when not empty, or whenever the method is not GET/HEAD
  std::chrono::nanoseconds timeout{0};  // zero or less: none (the context's deadline applies)
  size_t max_body_bytes = kDefaultMaxBody;
  std::string ca_file;  // a PEM bundle to trust instead of the system's
};

struct Response {
  int status = 0;
  Headers headers;  // names lower-cased, in arrival order
  std::string body;
  // The Content-Length the server announced; -1 when it gave none (chunked).
  int64_t content_length = -1;

  // The first header of that name (any letter case); "" when absent.
  std::string Header(std::string_view name) const;
};

// Receives the body while it arrives. `on_response` runs once, before the
// first piece (or at the end for an empty body), with status and headers;
// an error from either callback aborts the exchange and is returned as it
// is.
struct BodySink {
  std::function<Result<void>(const Response& head)> on_response;
  std::function<Result<void>(std::string_view piece)> on_data;
};

// Performs the exchange and collects the body.
Result<Response> Do(const Context& ctx, const Request& req);
// Performs the exchange and streams the body into `sink`.
Result<Response> Do(const Context& ctx, const Request& req, const BodySink& sink);

// True when the address's host is 127.0.0.1 (any 127.x.y.z), ::1 or
// localhost.
bool IsLoopbackURL(std::string_view url);

}  // namespace mt::http
