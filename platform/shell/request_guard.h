// Who may talk to the loopback server: only the page that opened the boot
// address of this launch. Every request but the boot itself must carry the
// session cookie and name the server exactly in its Host header (which
// stops DNS rebinding); a POST must also come from the server's own origin
// (which stops other web pages from posting to it).
#pragma once

#include <string>
#include <string_view>

#include "platform/shell/http_types.h"

namespace mt::platform::shell {

inline constexpr std::string_view kSessionCookie = "mt_session";

class RequestGuard {
 public:
  RequestGuard(std::string token, int port);

  // "127.0.0.1:PORT" and "http://127.0.0.1:PORT".
  const std::string& Host() const { return host_; }
  const std::string& Origin() const { return origin_; }
  // The address that admits a browser: ".../_boot?t=TOKEN".
  std::string BootURL() const;

  // True when the request may be served. `reason` (for the debug log; it
  // never holds the token) says why not.
  bool Admits(const Request& req, std::string* reason = nullptr) const;
  // True for "GET /_boot" with the right token and Host.
  bool AdmitsBoot(const Request& req) const;
  // The Set-Cookie value that the boot answer carries.
  std::string SessionCookie() const;

 private:
  bool HostMatches(const Request& req) const;

  std::string token_;
  std::string host_;
  std::string origin_;
};

// The value of one cookie in a Cookie header ("a=1; b=2"); "" when absent.
std::string CookieValue(std::string_view header, std::string_view name);

}  // namespace mt::platform::shell
