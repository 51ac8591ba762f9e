/*
 * Decides whether a loopback request belongs to this launch. The constructor fixes the exact Host
 * and Origin text from the port. BootURL carries the token once in a query and AdmitsBoot checks
 * that request. After that, the cookie built by SessionCookie is what Admits demands on every
 * request. Every token comparison goes through ConstantTimeEquals.
 */
#include "platform/shell/request_guard.h"

#include "base/strings.h"
#include "base/textfmt.h"
#include "platform/shell/session_token.h"

namespace mt::platform::shell {

RequestGuard::RequestGuard(std::string token, int port)
    : token_(std::move(token)),
      host_(Sprintf("127.0.0.1:%d", port)),
      origin_(Sprintf("http://127.0.0.1:%d", port)) {}

std::string RequestGuard::BootURL() const { return origin_ + "/_boot?t=" + token_; }

std::string RequestGuard::SessionCookie() const {
  return std::string(kSessionCookie) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

// Exactly one Host header is required, and it is compared as whole text. A missing or repeated
// Host, "localhost:4321" or another port all fail.
bool RequestGuard::HostMatches(const Request& req) const {
  auto range = req.headers.equal_range("host");
  if (std::distance(range.first, range.second) != 1) return false;
  return range.first->second == host_;
}

bool RequestGuard::AdmitsBoot(const Request& req) const {
  if (req.method != "GET" || req.path != "/_boot" || !HostMatches(req)) return false;
  return ConstantTimeEquals(req.Query("t"), token_);
}

bool RequestGuard::Admits(const Request& req, std::string* reason) const {
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (!HostMatches(req)) return refuse("host");
  bool cookie_ok = false;
  auto cookies = req.headers.equal_range("cookie");
  // Every Cookie header is checked, and any one that holds the token admits.
  for (auto it = cookies.first; it != cookies.second; ++it) {
    if (ConstantTimeEquals(CookieValue(it->second, kSessionCookie), token_)) cookie_ok = true;
  }
  if (!cookie_ok) return refuse("cookie");
  // Only methods other than GET and HEAD need an Origin. It must be a single header equal to
  // origin_, so "null" or a second Origin header is refused.
  if (req.method != "GET" && req.method != "HEAD") {
    auto origins = req.headers.equal_range("origin");
    if (std::distance(origins.first, origins.second) != 1 || origins.first->second != origin_) {
      return refuse("origin");
    }
  }
  return true;
}

// For example, "a=1; mt_session=x" gives "x". Parts without "=" are skipped, and the first trimmed
// name that matches wins.
std::string CookieValue(std::string_view header, std::string_view name) {
  for (const auto& part : strings::Split(header, ";")) {
    std::string_view kv = strings::TrimSpace(part);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    if (strings::TrimSpace(kv.substr(0, eq)) == name) {
      return std::string(strings::TrimSpace(kv.substr(eq + 1)));
    }
  }
  return {};
}

}  // namespace mt::platform::shell
