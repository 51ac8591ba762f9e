/*
 * Serves a scripted manifest and download from an httplib server on a loopback port run in its own
 * thread. Handlers copy the current Manifest or Download under mu_, so SetManifest and SetDownload
 * may change them between requests, and count each request in atomics read without the lock. Every
 * delay goes through Wait, which the destructor cuts short by setting stopping_ and notifying
 * stop_cv_ before stopping and joining the server.
 */
#include "testing/fake_update_server.h"

#include <cstdio>
#include <cstdlib>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace mt::testing {

FakeUpdateServer::FakeUpdateServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
    // Counted before any delay, so a request still waiting already shows in ManifestRequests.
    ++manifest_requests_;
    Manifest m;
    {
      std::lock_guard lock(mu_);
      m = manifest_;
    }
    // A delay cut short by shutdown answers 503 instead of the scripted reply.
    if (!Wait(m.delay)) {
      res.status = 503;
      return;
    }
    res.status = m.status;
    res.set_content(m.body, "application/json");
  });
  server_->Get(R"(/download/.*)", [this](const httplib::Request&, httplib::Response& res) {
    ++download_requests_;
    Download d;
    {
      std::lock_guard lock(mu_);
      d = download_;
    }
    res.status = d.status;
    // Shared ownership keeps the body alive for the content provider, which httplib calls after
    // this handler has returned.
    auto body = std::make_shared<std::string>(d.body);
    // A piece of 0 means one write of the whole body: for a 100-byte body the piece becomes 101,
    // and min(101, 100) sends all 100 bytes at once.
    size_t piece = d.piece == 0 ? body->size() + 1 : d.piece;
    auto delay = d.piece_delay;
    auto provide = [this, body, piece, delay](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      // Returning false aborts the transfer, so a download paused at shutdown ends without the
      // rest of the body.
      if (!Wait(delay)) return false;
      size_t n = std::min(piece, body->size() - offset);
      return sink.write(body->data() + offset, n);
    };
    // Chunked sends no Content-Length; otherwise the length is announced as body->size() up front.
    if (d.chunked) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [provide](size_t offset, httplib::DataSink& sink) {
                                         return provide(offset, sink);
                                       });
    } else {
      res.set_content_provider(body->size(), "application/octet-stream",
                               [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                 return provide(offset, sink);
                               });
    }
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::fprintf(stderr, "fake update server: cannot bind 127.0.0.1\n");
    std::abort();
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateServer::~FakeUpdateServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  server_->stop();
  thread_.join();
}

bool FakeUpdateServer::Wait(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  if (d.count() > 0) stop_cv_.wait_for(lock, d, [&] { return stopping_; });
  return !stopping_;
}

std::string FakeUpdateServer::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeUpdateServer::SetManifest(Manifest m) {
  std::lock_guard lock(mu_);
  manifest_ = std::move(m);
}

void FakeUpdateServer::SetDownload(Download d) {
  std::lock_guard lock(mu_);
  download_ = std::move(d);
}

std::string FakeUpdateServer::ManifestJSON(const std::string& version, const std::string& url, int64_t size,
                                           const std::string& checksum, const std::string& platform) {
  nlohmann::ordered_json doc = {
      {"version", version},
      {"release_date", "2026-12-01"},
      {"release_notes", "Fixes and improvements."},
      {"platforms", {{platform, {{"url", url}, {"size", size}, {"checksum", checksum}}}}},
  };
  return doc.dump();
}

}  // namespace mt::testing
