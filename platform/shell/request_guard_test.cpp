/*
 * Tests RequestGuard on port 4321 with a 64-character token. It runs a table of requests through
 * Admits and checks the reason each refusal reports. It also checks the boot request with its URL
 * and cookie attributes, and the length, alphabet and comparison of fresh session tokens.
 */
#include "platform/shell/request_guard.h"

#include <gtest/gtest.h>

#include "platform/shell/session_token.h"

namespace mt::platform::shell {
namespace {

// Same length as a real token. The "wrong cookie" case is therefore refused on content, while
// "token prefix" covers a shorter value.
const std::string kToken(64, 'a');

// Header names are given in lower case because the guard looks up "host", "cookie" and "origin" by
// those names.
Request Make(std::string method, std::string path, std::vector<std::pair<std::string, std::string>> headers) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  for (auto& [k, v] : headers) r.headers.emplace(k, v);
  return r;
}

TEST(RequestGuard, AdmitsOnlyTheSessionsOwnRequests) {
  RequestGuard guard(kToken, 4321);
  const std::string cookie = "mt_session=" + kToken;
  // reason follows the order in which Admits checks: "host", then "cookie", then "origin". So "no
  // host" still reports "host" although it carries a valid cookie.
  struct Case {
    const char* name;
    Request req;
    bool admitted;
    const char* reason;
  } cases[] = {
      {"get with cookie and host", Make("GET", "/", {{"host", "127.0.0.1:4321"}, {"cookie", cookie}}), true, ""},
      {"cookie among others", Make("GET", "/x", {{"host", "127.0.0.1:4321"}, {"cookie", "a=1; " + cookie + "; b=2"}}),
       true, ""},
      {"no cookie", Make("GET", "/", {{"host", "127.0.0.1:4321"}}), false, "cookie"},
      {"wrong cookie", Make("GET", "/", {{"host", "127.0.0.1:4321"}, {"cookie", "mt_session=" + std::string(64, 'b')}}),
       false, "cookie"},
      {"token prefix", Make("GET", "/", {{"host", "127.0.0.1:4321"}, {"cookie", "mt_session=aaaa"}}), false,
       "cookie"},
      {"rebound host name", Make("GET", "/", {{"host", "evil.example:4321"}, {"cookie", cookie}}), false, "host"},
      {"localhost", Make("GET", "/", {{"host", "localhost:4321"}, {"cookie", cookie}}), false, "host"},
      {"other port", Make("GET", "/", {{"host", "127.0.0.1:80"}, {"cookie", cookie}}), false, "host"},
      {"no host", Make("GET", "/", {{"cookie", cookie}}), false, "host"},
      {"post from own origin",
       Make("POST", "/_call/a/b", {{"host", "127.0.0.1:4321"}, {"cookie", cookie}, {"origin", "http://127.0.0.1:4321"}}),
       true, ""},
      {"post without origin", Make("POST", "/_call/a/b", {{"host", "127.0.0.1:4321"}, {"cookie", cookie}}), false,
       "origin"},
      {"post from another page",
       Make("POST", "/_call/a/b", {{"host", "127.0.0.1:4321"}, {"cookie", cookie}, {"origin", "http://evil.example"}}),
       false, "origin"},
      {"post with null origin",
       Make("POST", "/_call/a/b", {{"host", "127.0.0.1:4321"}, {"cookie", cookie}, {"origin", "null"}}), false,
       "origin"},
  };
  // Admitted cases leave reason unset, so it is compared only for refusals.
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(guard.Admits(c.req, &reason), c.admitted) << c.name;
    if (!c.admitted) {
      EXPECT_EQ(reason, c.reason) << c.name;
    }
  }
}

TEST(RequestGuard, BootNeedsTheTokenAndTheHost) {
  RequestGuard guard(kToken, 4321);
  // The token goes in the "t" query value that AdmitsBoot reads. The empty token fails on its
  // length inside ConstantTimeEquals.
  auto boot = [](std::string token, std::string host) {
    Request r = Make("GET", "/_boot", {{"host", host}});
    r.query.emplace("t", token);
    return r;
  };
  EXPECT_TRUE(guard.AdmitsBoot(boot(kToken, "127.0.0.1:4321")));
  EXPECT_FALSE(guard.AdmitsBoot(boot(std::string(64, 'b'), "127.0.0.1:4321")));
  EXPECT_FALSE(guard.AdmitsBoot(boot("", "127.0.0.1:4321")));
  EXPECT_FALSE(guard.AdmitsBoot(boot(kToken, "evil.example:4321")));
  EXPECT_EQ(guard.BootURL(), "http://127.0.0.1:4321/_boot?t=" + kToken);
  const std::string cookie = guard.SessionCookie();
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
}

// substr(1) is 63 characters, so the last check hits the length guard rather than the byte
// comparison.
TEST(SessionToken, IsFreshAnd256Bits) {
  auto a = NewSessionToken();
  auto b = NewSessionToken();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(ConstantTimeEquals(*a, *a));
  EXPECT_FALSE(ConstantTimeEquals(*a, *b));
  EXPECT_FALSE(ConstantTimeEquals(*a, a->substr(1)));
}

}  // namespace
}  // namespace mt::platform::shell
