// The one HTTP server of the shell, on 127.0.0.1 and a free port, serving
// the page in every mode:
//
//   GET  /_boot?t=TOKEN          sets the session cookie, redirects to "/"
//   POST /_call/SERVICE/METHOD   a bound call (body: JSON array of the
//                                arguments) -> {"result": ...} | {"error": "..."}
//   GET  /_events                Server-Sent Events, data: {"name","data"}
//   GET  /_shell/runtime.js      the shell's page runtime
//   /_test/...                   the test routes, when given
//   anything else (GET, HEAD)    the asset handler
//
// Every request but the boot passes the RequestGuard; refusals are 403 with
// a short text. Each connection is served on a thread of its own, so a long
// bound call, a dialog or an event stream never holds up other requests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/errors.h"
#include "platform/shell/call_registry.h"
#include "platform/shell/event_hub.h"
#include "platform/shell/http_types.h"
#include "platform/shell/request_guard.h"

namespace mt::platform::shell {

using AssetHandler = std::function<void(const Request&, Response&)>;
// Answers a /_test/... request; false leaves it to the 404 answer.
using TestRoutes = std::function<bool(const Request&, Response&)>;

struct ServerOptions {
  const CallRegistry* calls = nullptr;  // required
  EventHub* events = nullptr;           // required
  AssetHandler assets;                  // required
  TestRoutes test_routes;               // optional
  std::string runtime_script;
  // Tried first when not 0 (the page's origin, and with it the web view's
  // local storage, then stays the same from launch to launch); a taken port
  // falls back to any free one.
  int preferred_port = 0;
};

class LoopbackServer {
 public:
  // Binds 127.0.0.1 on a free port with a fresh token and starts serving.
  static Result<std::unique_ptr<LoopbackServer>> Start(ServerOptions options);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const;
  const RequestGuard& Guard() const;
  // "http://127.0.0.1:PORT/_boot?t=TOKEN".
  std::string BootURL() const;

  // Ends the event streams and stops accepting; waits a little for the
  // connections in progress. Safe to call twice.
  void Stop();

  // The routing itself, without the network (tests and the server's own
  // connection threads). SSE requests are not served here.
  void Handle(const Request& req, Response& res) const;

  struct Impl;

 private:
  explicit LoopbackServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The JSON envelope of a bound call's outcome and its HTTP status:
// 200 {"result": ...} or {"error": "..."}; 400 for a bad call, 404 for an
// unknown method.
void WriteCallResponse(const Result<std::string>& outcome, Response& res);

}  // namespace mt::platform::shell
