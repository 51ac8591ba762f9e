/*
 * Tests the loopback server over real sockets with a cpp-httplib client, and tests EventHub on its
 * own. The fixture starts a server with one bound service, a one-page asset handler and a runtime
 * script. It reads the token from the boot address and builds the cookie, plus an Origin header
 * for POSTs, that the guard admits. Standalone tests cover the preferred-port fallback and a file
 * served through ServeContent, where whole reads, single and multiple ranges and conditional
 * requests must all come back through the streaming body path.
 */
#include "platform/shell/loopback_server.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/shell/application.h"
#include "platform/shell/serve_content.h"

namespace mt::platform::shell {
namespace {

int StablePortForTest() { return StablePort("loopback-server-test"); }

// A running server with one bound service and a one-file asset handler, and
// a client that has been through the boot exchange.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Double takes one integer argument, and Broken returns a failure, so both the result and the
    // error envelopes can be checked.
    calls_.Bind("svc", "Double", [](int64_t n) { return n * 2; });
    calls_.Bind("svc", "Broken", [](std::string why) -> Result<void> { return Fail("broken: " + why); });
    ServerOptions opts;
    opts.calls = &calls_;
    opts.events = &events_;
    opts.assets = [](const Request& req, Response& res) {
      if (req.path == "/") {
        res.status = 200;
        res.SetHeader("Content-Type", "text/html; charset=utf-8");
        res.SetBody("<html>page</html>");
      } else {
        res.SetText(404, "not found");
      }
    };
    opts.runtime_script = "window.mtShell = {};";
    auto server = LoopbackServer::Start(std::move(opts));
    ASSERT_TRUE(server) << server.error().Message();
    server_ = std::move(*server);
    // The boot address ends in "?t=TOKEN", so everything after "t=" is the token.
    token_ = server_->BootURL().substr(server_->BootURL().find("t=") + 2);
  }

  httplib::Client Client() {
    httplib::Client c("127.0.0.1", server_->Port());
    c.set_read_timeout(10);
    return c;
  }
  // POSTs also carry the server's own Origin, because the refusal cases show that calls without
  // it, or with another origin, get 403.
  httplib::Headers Session(bool post = false) {
    httplib::Headers h = {{"Cookie", "mt_session=" + token_}};
    if (post) h.emplace("Origin", server_->Guard().Origin());
    return h;
  }
  httplib::Result Call(const std::string& path, const std::string& body) {
    return Client().Post(path.c_str(), Session(true), body, "application/json");
  }

  CallRegistry calls_;
  EventHub events_;
  std::unique_ptr<LoopbackServer> server_;
  std::string token_;
};

TEST_F(ServerTest, BootSetsTheCookieAndRedirects) {
  auto c = Client();
  // The boot request carries no cookie, because the boot route runs before the guard.
  auto res = c.Get(("/_boot?t=" + token_).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  EXPECT_EQ(res->get_header_value("Set-Cookie"), "mt_session=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
  auto page = c.Get("/", Session());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<html>page</html>");
  // A page answer carries no Access-Control-Allow-Origin header.
  EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
}

// Each case breaks one condition: the boot token, the cookie, the Host header or the Origin on a
// call. All must give the same 403 "forbidden\n" body, and none may echo the real token.
TEST_F(ServerTest, RefusesRequestsOutsideTheSession) {
  auto c = Client();
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    httplib::Headers headers;
  } cases[] = {
      {"boot with a wrong token", "GET", "/_boot?t=" + std::string(64, '0'), {}},
      {"page without cookie", "GET", "/", {}},
      {"media without cookie", "GET", "/_media/?path=/etc/passwd", {}},
      {"events without cookie", "GET", "/_events", {}},
      {"page with a wrong cookie", "GET", "/", {{"Cookie", "mt_session=" + std::string(64, '0')}}},
      {"rebound host", "GET", "/", {{"Cookie", "mt_session=" + token_}, {"Host", "attacker.example"}}},
      {"call without origin", "POST", "/_call/svc/Double", {{"Cookie", "mt_session=" + token_}}},
      {"call from another origin", "POST", "/_call/svc/Double",
       {{"Cookie", "mt_session=" + token_}, {"Origin", "http://attacker.example"}}},
      {"call without cookie", "POST", "/_call/svc/Double", {{"Origin", server_->Guard().Origin()}}},
  };
  for (const auto& cs : cases) {
    httplib::Result res = cs.method == "GET" ? c.Get(cs.path.c_str(), cs.headers)
                                             : c.Post(cs.path.c_str(), cs.headers, "[1]", "application/json");
    ASSERT_TRUE(res) << cs.name;
    EXPECT_EQ(res->status, 403) << cs.name;
    EXPECT_EQ(res->body, "forbidden\n") << cs.name;
    EXPECT_EQ(res->body.find(token_), std::string::npos) << cs.name;
  }
}

// The table pins the status mapping of WriteCallResponse: a service error still answers 200, bad
// arguments or JSON 400, and an unknown or malformed method path 404.
TEST_F(ServerTest, BoundCallShapes) {
  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* reply;
  } cases[] = {
      {"/_call/svc/Double", "[21]", 200, R"({"result":42})"},
      {"/_call/svc/Broken", R"(["gears"])", 200, R"({"error":"broken: gears"})"},
      {"/_call/svc/Double", R"(["x"])", 400, R"({"error":"svc/Double: argument 1: want an integer, got string"})"},
      {"/_call/svc/Double", "not json", 400, R"({"error":"svc/Double: the arguments are not valid JSON"})"},
      {"/_call/svc/Missing", "[]", 404, R"({"error":"unknown method svc/Missing"})"},
      {"/_call/svc", "[]", 404, R"({"error":"unknown method svc"})"},
  };
  for (const auto& cs : cases) {
    auto res = Call(cs.path, cs.body);
    ASSERT_TRUE(res) << cs.path;
    EXPECT_EQ(res->status, cs.status) << cs.path << " " << cs.body;
    EXPECT_EQ(res->body, cs.reply) << cs.path << " " << cs.body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << cs.path;
  }
  // A GET that passes the guard still gets 405, because calls accept only POST.
  auto get = Client().Get("/_call/svc/Double", Session());
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
}

TEST_F(ServerTest, ServesThePageRuntime) {
  auto res = Client().Get("/_shell/runtime.js", Session());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(res->body, "window.mtShell = {};");
  auto test_route = Client().Post("/_test/quit", Session(true), "{}", "application/json");
  ASSERT_TRUE(test_route);
  // The fixture sets no test_routes, so even an admitted request under /_test gets 404.
  EXPECT_EQ(test_route->status, 404);  // no test routes outside test mode
}

TEST_F(ServerTest, EventsFromManyThreadsReachTheStream) {
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::set<std::string> seen;
  std::atomic<bool> connected{false};
  std::string buffer;
  // The reader splits the stream on blank lines and keeps only "data: " frames. Its callback
  // returns false once all 8 × 25 = 200 distinct payloads have arrived, which ends the Get.
  std::thread reader([&] {
    auto c = Client();
    c.Get("/_events", Session(), [&](const char* data, size_t len) {
      buffer.append(data, len);
      if (buffer.find(": connected") != std::string::npos) connected = true;
      size_t end;
      while ((end = buffer.find("\n\n")) != std::string::npos) {
        std::string frame = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        if (frame.rfind("data: ", 0) == 0) seen.insert(frame.substr(6));
      }
      return seen.size() < kThreads * kEach;
    });
  });
  // Waits up to 200 × 10 ms for both the greeting and the subscription, so that no broadcast is
  // sent before the client exists.
  for (int i = 0; i < 200 && (!connected || events_.ClientCount() == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(events_.ClientCount(), 1u);
  std::vector<std::thread> emitters;
  for (int t = 0; t < kThreads; ++t) {
    emitters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each payload differs by its thread and index, so the set counts every event exactly
        // once.
        events_.Broadcast("library:scan-progress", R"({"thread":)" + std::to_string(t) + R"(,"i":)" +
                                                       std::to_string(i) + "}");
      }
    });
  }
  for (auto& e : emitters) e.join();
  reader.join();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  // The set's first entry is simply the lowest in string order; any entry would do, since all
  // share one name.
  auto first = nlohmann::json::parse(*seen.begin());
  EXPECT_EQ(first["name"], "library:scan-progress");
  EXPECT_TRUE(first["data"].contains("thread"));
}

TEST(EventHub, APageThatFallsBehindLosesItsOldestEvents) {
  // A hub of capacity 3 given five events keeps the last three (2, 3, 4) and counts two as
  // dropped.
  EventHub hub(3);
  auto client = hub.Subscribe();
  for (int i = 0; i < 5; ++i) hub.Broadcast("e", std::to_string(i));
  std::string m;
  std::vector<std::string> got;
  while (client->Next(std::chrono::milliseconds(0), m) == EventHub::Client::Wait::kMessage) got.push_back(m);
  EXPECT_EQ(got, (std::vector<std::string>{R"({"name":"e","data":2})", R"({"name":"e","data":3})",
                                           R"({"name":"e","data":4})"}));
  EXPECT_EQ(client->Dropped(), 2u);
  hub.Close();
  EXPECT_EQ(client->Next(std::chrono::milliseconds(0), m), EventHub::Client::Wait::kClosed);
}

TEST(EventHub, PayloadsAreOneJSONValue) {
  // An empty or unparsable payload is encoded as null, and valid JSON is reformatted without its
  // spaces.
  EXPECT_EQ(EventHub::EncodeEvent("library:scan-complete", ""), R"({"name":"library:scan-complete","data":null})");
  EXPECT_EQ(EventHub::EncodeEvent("x", R"( {"a": [1, 2]} )"), R"({"name":"x","data":{"a":[1,2]}})");
  EXPECT_EQ(EventHub::EncodeEvent("x", "{broken"), R"({"name":"x","data":null})");
}

}  // namespace
}  // namespace mt::platform::shell

namespace mt::platform::shell {
namespace {

TEST(LoopbackServer, TriesThePreferredPortAndFallsBackWhenTaken) {
  CallRegistry calls;
  EventHub events_a, events_b;
  auto options = [&](EventHub* hub, int port) {
    ServerOptions o;
    o.calls = &calls;
    o.events = hub;
    o.assets = [](const Request&, Response& res) { res.SetText(404, "not found"); };
    o.preferred_port = port;
    return o;
  };
  const int wanted = StablePortForTest();
  auto first = LoopbackServer::Start(options(&events_a, wanted));
  ASSERT_TRUE(first);
  // The fallback cannot be tested when something else already holds the wanted port.
  if ((*first)->Port() != wanted) GTEST_SKIP() << "port " << wanted << " is in use on this machine";
  // A second server asking for the same port must fall back to a different, valid one.
  auto second = LoopbackServer::Start(options(&events_b, wanted));
  ASSERT_TRUE(second);
  EXPECT_NE((*second)->Port(), wanted);
  EXPECT_GT((*second)->Port(), 0);
}

}  // namespace
}  // namespace mt::platform::shell

namespace mt::platform::shell {
namespace {

// File parts of a response are streamed from the open file, ranges and all.
TEST(LoopbackServer, StreamsFileRangesOverTheWire) {
  char path[] = "/tmp/mt-shell-stream-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string data;
  // 200,000 bytes of the alphabet repeated, so any slice can be compared against data.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>('a' + i % 26);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
  const std::string file = path;
  CallRegistry calls;
  EventHub events;
  ServerOptions o;
  o.calls = &calls;
  o.events = &events;
  o.assets = [file](const Request& req, Response& res) {
    Content c;
    c.content_type = "audio/wav";
    // Each request opens its own descriptor, and OpenFile closes it once the response's parts are
    // gone.
    c.file = std::make_shared<OpenFile>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    c.size = 200000;
    c.etag = "\"x\"";
    ServeContent(req, res, c);
  };
  auto server = LoopbackServer::Start(std::move(o));
  ASSERT_TRUE(server);
  const std::string token = (*server)->BootURL().substr((*server)->BootURL().find("t=") + 2);
  httplib::Client c("127.0.0.1", (*server)->Port());
  httplib::Headers session = {{"Cookie", "mt_session=" + token}};

  // The whole file goes through the file-part provider, not the in-memory path.
  auto whole = c.Get("/a.wav", session);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, data);

  auto headers = session;
  // Range ends are inclusive, so 100-199 is 100 bytes.
  headers.emplace("Range", "bytes=100-199");
  auto one = c.Get("/a.wav", headers);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->status, 206);
  EXPECT_EQ(one->body, data.substr(100, 100));
  EXPECT_EQ(one->get_header_value("Content-Range"), "bytes 100-199/200000");
  EXPECT_EQ(one->get_header_value("Content-Length"), "100");

  headers = session;
  // Two ranges give a multipart body. The open-ended "150000-" runs to byte 199,999, which is
  // 50,000 bytes, and each part must carry its own Content-Range and type.
  headers.emplace("Range", "bytes=0-9,150000-");
  auto two = c.Get("/a.wav", headers);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->status, 206);
  EXPECT_NE(two->body.find("Content-Range: bytes 0-9/200000\r\nContent-Type: audio/wav\r\n\r\n" + data.substr(0, 10)),
            std::string::npos);
  EXPECT_NE(two->body.find("Content-Range: bytes 150000-199999/200000\r\nContent-Type: audio/wav\r\n\r\n" +
                           data.substr(150000)),
            std::string::npos);
  // The stated length must match the bytes received, so the multipart body arrives exactly as the
  // handler built it.
  EXPECT_EQ(two->get_header_value("Content-Length"), std::to_string(two->body.size()));

  headers = session;
  // A matching entity tag gives 304 with an empty body.
  headers.emplace("If-None-Match", "\"x\"");
  auto cached = c.Get("/a.wav", headers);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->status, 304);
  EXPECT_TRUE(cached->body.empty());
  ::unlink(path);
}

}  // namespace
}  // namespace mt::platform::shell
