/*
 * Tests the HTTP client against a cpp-httplib server that, for each test, binds to a free loopback
 * port and runs on its own thread. The routes give a plain reply, an echo of a header and the
 * body, a redirect, a slow reply, a fixed 1000-byte body, a chunked body and an empty 204. The
 * cases check collected and streamed bodies, unfollowed redirects, both kinds of time limit,
 * cancellation, the size cap, sink errors, connection failures, TLS verification and loopback
 * detection.
 */
#include "base/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/process.h"
#include "testing/temp_dir.h"

namespace mt::http {
namespace {

using namespace std::chrono_literals;

// A loopback server for one test.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Thing", "one");
      res.set_content("hello world", "text/plain");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.get_header_value("X-Token") + "|" + req.body, "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // The slow handler checks stop_ every 100 ms, so TearDown does not have to wait out the full
      // five seconds.
      for (int i = 0; i < 50 && !stop_; ++i) std::this_thread::sleep_for(100ms);
      res.set_content("late", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1000, 'x'), "application/octet-stream");
    });
    server_.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // The provider is called with the number of bytes sent so far: it writes 10 bytes at
        // offsets 0, 10 and 20 and finishes at 30, giving 30 bytes in all with no announced
        // length.
        if (offset >= 30) {
          sink.done();
          return true;
        }
        sink.write("0123456789", 10);
        return true;
      });
    });
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // SetUp waits for is_running, so that no request reaches a server that is not yet accepting
    // connections.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  void TearDown() override {
    stop_ = true;
    // stop_ is set first so that a /slow handler in progress ends quickly and stop and join can
    // return.
    server_.stop();
    thread_.join();
  }
  std::string URL(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  Request Get(const std::string& path) {
    Request r;
    r.url = URL(path);
    return r;
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

TEST_F(HttpClientTest, CollectsStatusHeadersAndBody) {
  Response r = Do(Background(), Get("/hello")).value();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello world");
  EXPECT_EQ(r.Header("x-thing"), "one");
  EXPECT_EQ(r.Header("X-THING"), "one");
  // The length announced for "hello world".
  EXPECT_EQ(r.content_length, 11);

  Response empty = Do(Background(), Get("/empty")).value();
  EXPECT_EQ(empty.status, 204);
  // A 204 has no body, so its head is delivered only after the transfer.
  EXPECT_EQ(empty.body, "");
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBody) {
  Request req = Get("/echo");
  req.method = "POST";
  req.headers = {{"X-Token", "abc"}, {"Content-Type", "application/json"}};
  req.body = std::string(5000, 'b');  // large enough that curl would ask for 100-continue
  Response r = Do(Background(), req).value();
  EXPECT_EQ(r.status, 201);
  // The whole body arrives, so no wait for 100 Continue held it back.
  EXPECT_EQ(r.body, "abc|" + req.body);
}

TEST_F(HttpClientTest, RedirectsAreReturnedNotFollowed) {
  Response r = Do(Background(), Get("/moved")).value();
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.Header("location"), "/hello");
  EXPECT_EQ(r.body, "");
}

TEST_F(HttpClientTest, TheRequestLimitEndsASlowExchange) {
  Request req = Get("/slow");
  req.timeout = 200ms;
  auto start = std::chrono::steady_clock::now();
  auto r = Do(Background(), req);
  ASSERT_FALSE(r.has_value());
  // Finishing well within the handler's five seconds shows that the 200 ms limit ended the
  // exchange.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(r.error().Is(kDeadlineExceeded));
  // A timeout from the request limit reads exactly like a context deadline.
  EXPECT_EQ(r.error().Message(), "Get \"" + req.url + "\": context deadline exceeded");
}

TEST_F(HttpClientTest, TheContextsDeadlineAndCancelEndIt) {
  auto [ctx, cancel] = WithTimeout(Background(), 200ms);
  auto timed = Do(ctx, Get("/slow"));
  cancel();
  ASSERT_FALSE(timed.has_value());
  // The context's 200 ms deadline applies because the request sets no limit of its own.
  EXPECT_TRUE(timed.error().Is(kDeadlineExceeded));

  auto [ctx2, cancel2] = WithCancel(Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    // Cancelled from another thread mid-exchange; the progress callback notices and curl aborts.
    cancel2();
  });
  auto start = std::chrono::steady_clock::now();
  auto canceled = Do(ctx2, Get("/slow"));
  canceller.join();
  ASSERT_FALSE(canceled.has_value());
  EXPECT_TRUE(canceled.error().Is(kCanceled)) << canceled.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  // An ended context sends nothing.
  auto again = Do(ctx2, Get("/hello"));
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().Is(kCanceled));
}

TEST_F(HttpClientTest, BodiesBeyondTheCapFail) {
  Request req = Get("/big");
  // 100 is far below the 1000-byte reply, while exactly 1000 is allowed below, which shows the cap
  // is inclusive.
  req.max_body_bytes = 100;
  auto r = Do(Background(), req);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kBodyTooLarge));
  req.max_body_bytes = 1000;
  EXPECT_EQ(Do(Background(), req).value().body.size(), 1000u);
}

TEST_F(HttpClientTest, ASinkReceivesTheHeadFirstThenThePieces) {
  for (const char* path : {"/big", "/chunked"}) {
    int heads = 0;
    int64_t length = -2;
    std::string got;
    BodySink sink;
    sink.on_response = [&](const Response& head) -> Result<void> {
      ++heads;
      length = head.content_length;
      EXPECT_EQ(head.status, 200);
      // The head must arrive before any piece has been appended.
      EXPECT_TRUE(got.empty());
      return {};
    };
    sink.on_data = [&](std::string_view piece) -> Result<void> {
      got += piece;
      return {};
    };
    Response r = Do(Background(), Get(path), sink).value();
    EXPECT_EQ(heads, 1) << path;
    // With a sink, the returned Response keeps an empty body.
    EXPECT_TRUE(r.body.empty()) << path;
    if (std::string(path) == "/big") {
      EXPECT_EQ(length, 1000);
      EXPECT_EQ(got, std::string(1000, 'x'));
    } else {
      EXPECT_EQ(length, -1);  // chunked: no length announced
      EXPECT_EQ(got, "012345678901234567890123456789");
    }
  }
}

TEST_F(HttpClientTest, ASinkErrorAbortsAndIsReturnedAsItIs) {
  BodySink refuse_head;
  // A refused head stops the transfer before any data is taken.
  refuse_head.on_response = [](const Response&) -> Result<void> { return Fail("status refused"); };
  auto r = Do(Background(), Get("/big"), refuse_head);
  ASSERT_FALSE(r.has_value());
  // The sink's own error comes back unwrapped, without the request's name.
  EXPECT_EQ(r.error().Message(), "status refused");

  BodySink refuse_data;
  refuse_data.on_data = [](std::string_view) -> Result<void> { return Fail("disk full"); };
  auto r2 = Do(Background(), Get("/chunked"), refuse_data);
  ASSERT_FALSE(r2.has_value());
  EXPECT_EQ(r2.error().Message(), "disk full");
}

TEST_F(HttpClientTest, ConnectionFailuresNameTheRequest) {
  Request req;
  // A connection to loopback port 1 is expected to be refused, so the message is curl's connection
  // error after the request's name.
  req.url = "http://127.0.0.1:1/none";
  auto r = Do(Background(), req);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message().starts_with("Get \"http://127.0.0.1:1/none\": ")) << r.error().Message();

  req.url = "file:///etc/passwd";
  // The file scheme is not among the allowed protocols, so this fails instead of reading a local
  // file.
  EXPECT_FALSE(Do(Background(), req).has_value());
}

// A TLS server with a certificate made for the test: trusted through
// ca_file, refused without it.
TEST(HttpClientTlsTest, PeersAreVerifiedAgainstTheGivenCertificates) {
  mt::testing::TempDir dir("mt-http-tls");
  const std::string cert = dir.Join("cert.pem"), key = dir.Join("key.pem");
  auto made = process::Run(Background(), {{"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                            "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                            "subjectAltName=IP:127.0.0.1"},
                                           {},
                                           {}});
  ASSERT_TRUE(made.has_value() && made->Success()) << (made ? made->stderr_text : made.error().Message());

  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  Request req;
  req.url = "https://127.0.0.1:" + std::to_string(port) + "/secure";
  auto untrusted = Do(Background(), req);
  // Without ca_file, the system's certificate store does not trust the test certificate.
  EXPECT_FALSE(untrusted.has_value());
  req.ca_file = cert;
  auto trusted = Do(Background(), req);
  // The server is stopped and joined before the assertion, so a failing ASSERT cannot return while
  // its thread still runs.
  server.stop();
  thread.join();
  ASSERT_TRUE(trusted.has_value()) << trusted.error().Message();
  EXPECT_EQ(trusted->body, "ok");
}

TEST(LoopbackURLTest, OnlyLoopbackHostsCount) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/x", true},   {"https://127.1.2.3/", true},
      {"http://localhost/update.json", true}, {"http://LOCALHOST:1/", true},
      {"http://[::1]:9/", true},           {"http://127.example.com/", false},
      {"https://updates.example.com/", false}, {"http://10.0.0.1/", false},
      {"not a url", false},                {"http://user@evil.com#@127.0.0.1/", false},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(IsLoopbackURL(url), want) << url;
}

}  // namespace
}  // namespace mt::http
