/*
 * Runs an httplib server on a loopback port in its own thread; one handler serves every GET, POST,
 * PUT and DELETE, recording the request and taking the next scripted reply under mu_. Push,
 * SetDefault and Requests share that mutex with the handler. The destructor sets stopping_ and
 * wakes released_ so hanging or delayed handlers return before the listener is stopped and joined.
 */
#include "testing/fake_provider_server.h"

#include <cstdlib>
#include <cstdio>

#include <httplib.h>

#include "base/strings.h"
#include "base/textfmt.h"

namespace mt::testing {

std::string RecordedRequest::Header(const std::string& name) const {
  // Names were lower-cased when recorded, so lowering the asked name lets any letter case match.
  auto it = headers.find(strings::ToLowerASCII(name));
  return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  return headers.contains(strings::ToLowerASCII(name));
}

FakeProviderServer::FakeProviderServer() : server_(std::make_unique<httplib::Server>()) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    // For a target such as /v1/models?limit=2 the query becomes limit=2; without a '?' it stays
    // empty.
    if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) rec.headers[strings::ToLowerASCII(name)] = value;
    rec.body = req.body;
    ScriptedReply reply;
    {
      std::unique_lock lock(mu_);
      requests_.push_back(std::move(rec));
      reply = Next();
      if (reply.hang) {
        // The wait releases mu_, so other requests are still recorded and answered meanwhile; only
        // the destructor's stopping_ ends it.
        released_.wait(lock, [&] { return stopping_; });
        res.status = 503;
        return;
      }
      if (reply.delay.count() > 0) {
        // A delay is cut short when the server stops; the scripted reply is still set afterwards.
        released_.wait_for(lock, reply.delay, [&] { return stopping_; });
      }
    }
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type);
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  // A failed bind leaves no server to test against, so the program aborts.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::fprintf(stderr, "fake provider server: cannot bind 127.0.0.1\n");
    std::abort();
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() before the listening loop runs would be lost.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeProviderServer::~FakeProviderServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeProviderServer::BaseURL() const {
  return "http://127.0.0.1:" + FormatInt(port_);
}

void FakeProviderServer::Push(ScriptedReply reply) {
  std::lock_guard lock(mu_);
  script_.push_back(std::move(reply));
}

void FakeProviderServer::SetDefault(ScriptedReply reply) {
  std::lock_guard lock(mu_);
  default_ = std::move(reply);
}

std::vector<RecordedRequest> FakeProviderServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

ScriptedReply FakeProviderServer::Next() {
  if (script_.empty()) return default_;
  ScriptedReply r = std::move(script_.front());
  script_.pop_front();
  return r;
}

}  // namespace mt::testing
