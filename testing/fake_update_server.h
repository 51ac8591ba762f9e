// A stand-in for the maker's update host: a plain-HTTP server on 127.0.0.1
// with a port of its own that serves a scripted manifest at "/update.json"
// and a scripted download at "/download/<anything>".
//
// Life cycle: the server listens from construction until destruction; a
// delayed reply is cut short when the server goes away.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace mt::testing {

class FakeUpdateServer {
 public:
  struct Manifest {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the answer
  };
  struct Download {
    int status = 200;
    std::string body;
    // Without a Content-Length (chunked transfer) when set.
    bool chunked = false;
    // The body goes out in pieces of this size, each after `piece_delay`.
    size_t piece = 64 << 10;
    std::chrono::milliseconds piece_delay{0};
  };

  FakeUpdateServer();
  ~FakeUpdateServer();
  FakeUpdateServer(const FakeUpdateServer&) = delete;
  FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

  // "http://127.0.0.1:PORT" followed by `path`.
  std::string URL(const std::string& path) const;
  std::string ManifestURL() const { return URL("/update.json"); }

  void SetManifest(Manifest m);
  void SetDownload(Download d);

  int ManifestRequests() const { return manifest_requests_; }
  int DownloadRequests() const { return download_requests_; }

  // A manifest text with one platform entry.
  static std::string ManifestJSON(const std::string& version, const std::string& url, int64_t size,
                                  const std::string& checksum, const std::string& platform = "linux-amd64");

 private:
  // Waits `d` unless the server is stopping; false when it is.
  bool Wait(std::chrono::milliseconds d);

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  Manifest manifest_;
  Download download_;
  std::atomic<int> manifest_requests_{0};
  std::atomic<int> download_requests_{0};
};

}  // namespace mt::testing
