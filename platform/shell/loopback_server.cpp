/*
 * Runs the shell's HTTP server on cpp-httplib, with one dispatch lambda for every method and path.
 * Dispatch converts the library's request into a Request. It streams /_events itself and hands
 * every other request to Handle, whose Response FromResponse copies back into the library's
 * response. Impl holds the state these share: the options, the RequestGuard built once the port is
 * known, the server, the connection-thread count and the listener thread. Start must finish
 * binding before the guard exists. Stop ends the event streams before stopping the server, so that
 * blocked stream threads can return.
 */
#include "platform/shell/loopback_server.h"

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/strings.h"
#include "platform/shell/session_token.h"

namespace mt::platform::shell {
namespace {

// An event stream with nothing to send writes a ping comment this often, so an idle stream still
// produces writes.
constexpr auto kHeartbeat = std::chrono::seconds(15);
// Upper limit on request bodies: 64 << 20 = 67,108,864 bytes.
constexpr size_t kMaxBody = size_t{64} << 20;

// Each connection on a thread of its own: a fixed pool would let a few event
// streams or open dialogs starve every other request. The count outlives
// the library's queue object, which is deleted when listening ends.
class ConnectionThreads {
 public:
  // The count is raised before the thread exists, so Drain cannot see zero while a connection is
  // about to start.
  void Start(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      ++active_;
    }
    // The thread is detached and captures this, so the ConnectionThreads must outlive every such
    // thread; the destructor keeps Impl alive when Drain times out.
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard lock(mu_);
      --active_;
      cv_.notify_all();
    }).detach();
  }
  // True when every connection thread ended within `limit`.
  bool Drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    // On timeout wait_for returns the predicate's value, so false means some connection threads
    // were still running.
    return cv_.wait_for(lock, limit, [&] { return active_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int active_ = 0;
};

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(ConnectionThreads* threads) : threads_(threads) {}
  // The library calls enqueue once for each accepted connection, and each call gets a new thread.
  void enqueue(std::function<void()> fn) override { threads_->Start(std::move(fn)); }
  // Nothing is done here; waiting for connections happens in Stop through Drain.
  void shutdown() override {}

 private:
  ConnectionThreads* threads_;
};

Request ToRequest(const httplib::Request& in) {
  Request r;
  r.method = in.method;
  r.path = in.path;
  for (const auto& [k, v] : in.params) r.query.emplace(k, v);
  // Header names are lowered here so that Request::Header's lower-case lookup finds them.
  for (const auto& [k, v] : in.headers) r.headers.emplace(strings::ToLowerASCII(k), v);
  r.body = in.body;
  return r;
}

// Copies our response into the library's, streaming file parts.
void FromResponse(Response res, const std::string& method, httplib::Response& out) {
  // Content-Type and Content-Length are taken out of the header list and passed separately, so the
  // library does not send a second copy beside the values it writes itself.
  out.status = res.status;
  std::string content_type = res.Header("Content-Type");
  std::string content_length = res.Header("Content-Length");
  res.RemoveHeader("Content-Type");
  res.RemoveHeader("Content-Length");
  for (const auto& [k, v] : res.headers) out.set_header(k, v);
  const int64_t total = res.BodySize();
  bool all_bytes = true;
  for (const auto& p : res.body) all_bytes = all_bytes && !p.file;
  // A HEAD answer or an empty body sets no content at all, only the type and, for HEAD, the length
  // the handler named.
  if (method == "HEAD" || total == 0) {
    if (!content_type.empty()) out.set_header("Content-Type", content_type);
    // A HEAD answer names the length that a GET would send.
    if (method == "HEAD" && !content_length.empty()) out.set_header("Content-Length", content_length);
    return;
  }
  // When every part is in memory, the parts are joined into one string; reserving total avoids
  // regrowth.
  if (all_bytes) {
    std::string body;
    body.reserve(static_cast<size_t>(total));
    for (auto& p : res.body) body += p.bytes;
    out.set_content(std::move(body), content_type);
    return;
  }
  // The parts move into a shared_ptr because the provider lambda runs after this function returns,
  // and it must keep the parts and their OpenFiles alive until the body has been written.
  auto parts = std::make_shared<std::vector<BodyPart>>(std::move(res.body));
  out.set_content_provider(
      static_cast<size_t>(total), content_type,
      [parts](size_t offset, size_t length, httplib::DataSink& sink) {
        // Walk to the part holding `offset`, then write up to `length` bytes.
        int64_t pos = 0;
        int64_t want = static_cast<int64_t>(length);
        int64_t at = static_cast<int64_t>(offset);
        char buf[64 * 1024];
        for (const auto& p : *parts) {
          const int64_t size = p.Size();
          if (at >= pos + size) {
            pos += size;
            continue;
          }
          int64_t inside = at - pos;
          int64_t n = std::min(size - inside, want);
          if (!p.file) {
            if (!sink.write(p.bytes.data() + inside, static_cast<size_t>(n))) return false;
          } else {
            int64_t done = 0;
            while (done < n) {
              size_t chunk = static_cast<size_t>(std::min<int64_t>(n - done, sizeof buf));
              ssize_t got = ::pread(p.file->fd(), buf, chunk, p.offset + inside + done);
              if (got < 0 && errno == EINTR) continue;
              if (got <= 0) return false;  // the file shrank under us
              if (!sink.write(buf, static_cast<size_t>(got))) return false;
              done += got;
            }
          }
          // Only one part is written per call; the library calls again with the offset advanced by
          // the bytes written.
          return true;  // the library asks again for the rest
        }
        // An offset beyond every part finds nothing to write, so the provider reports failure.
        return false;
      });
}

}  // namespace

// Errors other than an unknown method or a bad call still answer 200, with the error text in the
// envelope. For example, a service returning "broken: gears" gives 200 {"error":"broken: gears"}.
void WriteCallResponse(const Result<std::string>& outcome, Response& res) {
  res.SetHeader("Content-Type", "application/json");
  res.SetHeader("Cache-Control", "no-store");
  if (outcome) {
    res.status = 200;
    res.SetBody("{\"result\":" + *outcome + "}");
    return;
  }
  const Error& e = outcome.error();
  res.status = e.Is(kUnknownMethod) ? 404 : e.Is(kBadCall) ? 400 : 200;
  json::Writer w;
  w.BeginObject();
  w.Field("error", e.Message());
  w.EndObject();
  res.SetBody(w.Take());
}

// The guard starts as a placeholder with no token and port 0, and Start replaces it once the port
// is bound.
struct LoopbackServer::Impl {
  ServerOptions options;
  RequestGuard guard{"", 0};
  httplib::Server http;
  ConnectionThreads connections;
  std::thread listener;
  std::once_flag stopped;
  bool leak_on_stop = false;
};

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackServer::~LoopbackServer() {
  Stop();
  // When Stop's drain timed out, Impl is released rather than destroyed, because detached
  // connection threads may still reach it.
  if (impl_ && impl_->leak_on_stop) (void)impl_.release();  // threads still use it
}

int LoopbackServer::Port() const {
  auto host = impl_->guard.Host();
  return std::stoi(host.substr(host.find(':') + 1));
}
const RequestGuard& LoopbackServer::Guard() const { return impl_->guard; }
std::string LoopbackServer::BootURL() const { return impl_->guard.BootURL(); }

// Order matters: the boot route comes before the guard because it is how a client gets its cookie,
// and every later route runs only for admitted requests. The GET and HEAD check comes last so that
// calls and test routes keep their own method rules.
void LoopbackServer::Handle(const Request& req, Response& res) const {
  const auto& guard = impl_->guard;
  if (req.path == "/_boot") {
    if (!guard.AdmitsBoot(req)) {
      res.SetText(403, "forbidden");
      return;
    }
    res.status = 303;
    res.SetHeader("Location", "/");
    res.SetHeader("Set-Cookie", guard.SessionCookie());
    res.SetHeader("Cache-Control", "no-store");
    return;
  }
  std::string why;
  if (!guard.Admits(req, &why)) {
    log::Debugf("[shell] refused %s %s (%s)", req.method, req.path, why);
    res.SetText(403, "forbidden");
    return;
  }
  if (strings::HasPrefix(req.path, "/_call/")) {
    if (req.method != "POST") {
      res.SetText(405, "method not allowed");
      return;
    }
    // Seven characters is the length of "/_call/", leaving "SERVICE/METHOD".
    std::string_view rest = std::string_view(req.path).substr(7);
    size_t slash = rest.find('/');
    // Exactly one slash with text on both sides is required. "svc" (no slash), "/x", "svc/" and
    // "a/b/c" all answer 404 as an unknown method.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size() ||
        rest.find('/', slash + 1) != std::string_view::npos) {
      WriteCallResponse(Fail(Error(Sprintf("unknown method %s", rest), kUnknownMethod)), res);
      return;
    }
    WriteCallResponse(impl_->options.calls->Call(rest.substr(0, slash), rest.substr(slash + 1), req.body), res);
    return;
  }
  if (req.path == "/_shell/runtime.js") {
    res.status = 200;
    res.SetHeader("Content-Type", "text/javascript; charset=utf-8");
    res.SetHeader("Cache-Control", "no-cache");
    res.SetBody(impl_->options.runtime_script);
    return;
  }
  if (req.path == "/_test" || strings::HasPrefix(req.path, "/_test/")) {
    // Without test routes, or when they decline a request, every /_test path answers 404.
    if (!impl_->options.test_routes || !impl_->options.test_routes(req, res)) res.SetText(404, "not found");
    return;
  }
  if (req.method != "GET" && req.method != "HEAD") {
    res.SetText(405, "method not allowed");
    return;
  }
  impl_->options.assets(req, res);
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::Start(ServerOptions options) {
  // The token is made first, so a failure returns before any port is bound.
  auto token = NewSessionToken();
  if (!token) return Fail(token.error());
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  Impl* self = impl.get();
  // self stays valid after impl moves into the server, because the unique_ptr moves the pointer
  // and not the Impl it points to.
  self->http.new_task_queue = [self] { return new ThreadPerConnection(&self->connections); };
  // The library's default also sets SO_REUSEPORT, which would let a second
  // listener share the port (and our connections); only reuse the address.
  self->http.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  self->http.set_payload_max_length(kMaxBody);
  // Idle keep-alive connections close after 2 seconds, which also ends their connection threads.
  self->http.set_keep_alive_timeout(2);
  int port = 0;
  // A taken or failing preferred port falls back to any free port; 0 or a negative value skips
  // straight to that.
  if (self->options.preferred_port > 0 && self->http.bind_to_port("127.0.0.1", self->options.preferred_port)) {
    port = self->options.preferred_port;
  } else {
    port = self->http.bind_to_any_port("127.0.0.1");
  }
  if (port <= 0) return Fail("shell: cannot listen on 127.0.0.1");
  // The guard needs the real port, so it is built only after binding succeeds.
  self->guard = RequestGuard(*token, port);
  std::unique_ptr<LoopbackServer> server(new LoopbackServer(std::move(impl)));
  LoopbackServer* srv = server.get();

  // One handler for every method and path (the body of a POST is read only
  // once a route matched, so the routing is ours, after the library's).
  auto dispatch = [srv, self](const httplib::Request& in, httplib::Response& out) {
    // Ranges and conditions are answered by our own handlers; the library
    // must not apply them a second time.
    const_cast<httplib::Request&>(in).ranges.clear();
    Request req = ToRequest(in);
    // The event stream is handled here and not in Handle, because it needs the library's chunked
    // provider to write for as long as the client stays subscribed.
    if (req.path == "/_events" && req.method == "GET" && self->guard.Admits(req)) {
      auto client = self->options.events->Subscribe();
      EventHub* hub = self->options.events;
      out.status = 200;
      out.set_header("Cache-Control", "no-cache");
      out.set_header("X-Accel-Buffering", "no");
      // The shared flag makes the first provider call send the greeting. Its "retry: 1000" asks
      // the browser to wait 1000 ms before reconnecting, and the comment line is what clients wait
      // for.
      auto first = std::make_shared<bool>(true);
      out.set_chunked_content_provider(
          "text/event-stream",
          [client, first](size_t, httplib::DataSink& sink) {
            if (*first) {
              *first = false;
              static constexpr std::string_view kHello = "retry: 1000\n: connected\n\n";
              return sink.write(kHello.data(), kHello.size());
            }
            std::string message;
            // Blocks for up to kHeartbeat, 15,000 ms, for the next message.
            switch (client->Next(std::chrono::duration_cast<std::chrono::milliseconds>(kHeartbeat), message)) {
              case EventHub::Client::Wait::kMessage: {
                std::string frame = "data: " + message + "\n\n";
                return sink.write(frame.data(), frame.size());
              }
              case EventHub::Client::Wait::kTimeout: {
                static constexpr std::string_view kPing = ": ping\n\n";
                return sink.write(kPing.data(), kPing.size());
              }
              case EventHub::Client::Wait::kClosed:
                // A closed hub, as after Stop, ends the stream cleanly rather than with an error.
                sink.done();
                return true;
            }
            return false;
          },
          [hub, client](bool) { hub->Unsubscribe(client); });
      return;
    }
    Response res;
    srv->Handle(req, res);
    FromResponse(std::move(res), req.method, out);
  };
  self->http.Get(".*", dispatch);
  self->http.Post(".*", dispatch);
  self->http.Put(".*", dispatch);
  self->http.Patch(".*", dispatch);
  self->http.Delete(".*", dispatch);
  self->http.Options(".*", dispatch);
  // listen_after_bind blocks on the bound socket until http.stop() is called.
  self->listener = std::thread([self] { self->http.listen_after_bind(); });
  // Stop() only reaches a server that is already listening.
  for (int i = 0; i < 500 && !self->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return server;
}

void LoopbackServer::Stop() {
  if (!impl_) return;
  // call_once makes a second Stop, such as the destructor's, do nothing. Closing the events first
  // lets stream threads blocked in Next return kClosed before the server stops and the connection
  // threads are drained.
  std::call_once(impl_->stopped, [this] {
    impl_->options.events->Close();
    impl_->http.stop();
    if (impl_->listener.joinable()) impl_->listener.join();
    if (!impl_->connections.Drain(std::chrono::seconds(3))) impl_->leak_on_stop = true;
  });
}

}  // namespace mt::platform::shell
