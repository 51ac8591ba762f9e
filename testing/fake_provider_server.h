// A stand-in for the web APIs of the language-model providers (and any other
// JSON web service a test needs): a plain-HTTP server on 127.0.0.1 with a
// port of its own, reached through an injectable base address. It records
// every request and answers from a script.
//
// Life cycle: the server listens from construction until destruction. Each
// request takes the next scripted reply (the default reply once the script
// is used up). A reply may be delayed, or may hang: a hanging request is
// never answered; it is released (its connection closed) when the server
// goes away, so a client must give up by itself (time limit or cancel).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace mt::testing {

struct ScriptedReply {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
  bool hang = false;
};

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // the raw query after "?", empty when none
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // A header's value by its name in any letter case; empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class FakeProviderServer {
 public:
  FakeProviderServer();
  ~FakeProviderServer();
  FakeProviderServer(const FakeProviderServer&) = delete;
  FakeProviderServer& operator=(const FakeProviderServer&) = delete;

  // "http://127.0.0.1:PORT", without a trailing "/".
  std::string BaseURL() const;

  // Appends replies to the script.
  void Push(ScriptedReply reply);
  // The reply once the script is used up (200 with "{}" unless set).
  void SetDefault(ScriptedReply reply);

  // Every request received so far, oldest first (a hanging one included).
  std::vector<RecordedRequest> Requests() const;

 private:
  ScriptedReply Next();

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mu_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::deque<ScriptedReply> script_;
  ScriptedReply default_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace mt::testing
