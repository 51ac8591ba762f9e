/*
 * Sends one JSON request through the HTTP client and turns failures into error texts with the
 * secret masked. doJSON builds the request and returns the body for a status below 300. Otherwise
 * it quotes StatusLine and the masked, shortened body. The Error overload of MaskSecret masks
 * transport errors too. It rebuilds the error with the innermost kind found by KindOf, so callers
 * can still test its identity.
 */
#include "services/ai/http_json.h"

#include <utility>

#include "base/strings.h"
#include "base/textfmt.h"
#include "base/utf8.h"

namespace mt::ai {
namespace {

constexpr size_t kQuotedBodyBytes = 200;

// The innermost identity of an error chain, if any.
const ErrorKind* KindOf(const Error& err) {
  // Walks the whole cause chain and keeps the last kind seen, so a kind further down overwrites
  // any outer one.
  const ErrorKind* kind = nullptr;
  for (const Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->Kind() != nullptr) kind = e->Kind();
  }
  return kind;
}

}  // namespace

std::string MaskSecret(std::string_view text, std::string_view secret) {
  // An empty secret masks nothing and returns the text as is.
  if (secret.empty()) return std::string(text);
  return strings::ReplaceAll(text, secret, kKeyMask);
}

Error MaskSecret(const Error& err, std::string_view secret) {
  // An error without the secret comes back unchanged with its cause chain. A masked one is rebuilt
  // as a single message carrying at most one kind.
  if (secret.empty() || err.Message().find(secret) == std::string::npos) return err;
  std::string message = MaskSecret(err.Message(), secret);
  if (const ErrorKind* kind = KindOf(err)) return Error(std::move(message), *kind);
  return Error(std::move(message));
}

std::string StatusLine(int status) {
  struct Phrase {
    int code;
    const char* text;
  };
  static constexpr Phrase kPhrases[] = {
      {300, "Multiple Choices"},   {301, "Moved Permanently"},
      {302, "Found"},              {303, "See Other"},
      {304, "Not Modified"},       {307, "Temporary Redirect"},
      {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"},       {402, "Payment Required"},
      {403, "Forbidden"},          {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {408, "Request Timeout"},    {409, "Conflict"},
      {410, "Gone"},               {413, "Request Entity Too Large"},
      {415, "Unsupported Media Type"}, {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},  {500, "Internal Server Error"},
      {501, "Not Implemented"},    {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"},
  };
  // Linear search over the table; a code not in it, e.g. 418, gives just "418".
  for (const Phrase& p : kPhrases) {
    if (p.code == status) return Sprintf("%d %s", status, p.text);
  }
  return FormatInt(status);
}

Result<std::string> doJSON(const Context& ctx, std::chrono::milliseconds timeout,
                           std::string_view method, const std::string& url,
                           const http::Headers& extra_headers, std::string body,
                           std::string_view secret) {
  http::Request req;
  req.method = std::string(method);
  req.url = url;
  req.headers.emplace_back("Content-Type", "application/json");
  // Extra headers are appended after Content-Type, in the order given.
  for (const auto& h : extra_headers) req.headers.push_back(h);
  req.body = std::move(body);
  req.timeout = timeout;
  auto res = http::Do(ctx, req);
  if (!res) return Fail(MaskSecret(res.error(), secret));
  // The body is returned as received, neither checked nor decoded here.
  if (res->status < 300) return std::move(res->body);
  // Masking before truncating means a key that straddles the 200-byte cut cannot leave an unmasked
  // prefix in the text.
  const std::string quoted = MaskSecret(res->body, secret);
  return Fail(Sprintf("%s: %s", StatusLine(res->status),
                      utf8::TruncateBytes(quoted, kQuotedBodyBytes)));
}

}  // namespace mt::ai
