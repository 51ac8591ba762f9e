/*
 * Runs one HTTP exchange per call on a fresh libcurl easy handle. Perform sets the options, points
 * the header, body and progress callbacks at one Exchange on its stack, and blocks in
 * curl_easy_perform. The callbacks fill the Response or feed a BodySink, and record any reason to
 * abort in abort_error. Afterwards the result is chosen in this order: a recorded abort error,
 * then success, then a context or time ending, then curl's own error text.
 */
#include "base/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include "base/strings.h"
#include "base/textfmt.h"

namespace mt::http {
namespace {

void GlobalInit() {
  static std::once_flag once;
  // Runs exactly once across all threads, before any handle is made.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "GET" -> "Get", as request errors name the method.
std::string MethodWord(std::string_view method) {
  std::string word = strings::ToLowerASCII(method);
  if (!word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// State that one exchange's callbacks share through curl's user pointer. It lives on Perform's
// stack for the duration of curl_easy_perform.
struct Exchange {
  const Context* ctx = nullptr;
  const Request* req = nullptr;
  const BodySink* sink = nullptr;
  CURL* curl = nullptr;
  Response resp;
  bool head_delivered = false;
  size_t received = 0;
  std::optional<Error> abort_error;  // a callback's error or the size cap

  // Fills status and length and hands the head to the sink, once.
  bool DeliverHead() {
    // The flag means the head is delivered once, even though this is called for every body piece
    // and again after the transfer.
    if (head_delivered) return true;
    head_delivered = true;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    resp.status = static_cast<int>(code);
    std::string length = resp.Header("content-length");
    int64_t n = -1;
    if (!length.empty()) {
      auto [ptr, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
      // Anything other than a whole non-negative number reads as unknown: "11" gives 11, while
      // "11x" or "-5" gives -1.
      if (ec != std::errc() || ptr != length.data() + length.size() || n < 0) n = -1;
    }
    resp.content_length = n;
    if (sink != nullptr && sink->on_response) {
      if (auto ok = sink->on_response(resp); !ok) {
        abort_error = ok.error();
        return false;
      }
    }
    return true;
  }
};

size_t OnHeader(char* buf, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(buf, size * count);
  line = strings::TrimSpace(line);
  // A status line starts a new response, so the headers of an interim response such as 100
  // Continue are dropped.
  if (line.starts_with("HTTP/")) {
    ex->resp.headers.clear();  // a new response (after a 100 Continue)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    ex->resp.headers.emplace_back(strings::ToLowerASCII(strings::TrimSpace(line.substr(0, colon))),
                                  std::string(strings::TrimSpace(line.substr(colon + 1))));
  }
  // Returning the full size tells curl the line was taken. Lines without a colon, such as the
  // blank line that ends the head, are skipped.
  return size * count;
}

size_t OnBody(char* buf, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t n = size * count;
  // Returning less than n makes curl stop the transfer, and Perform then reports abort_error
  // instead of curl's code.
  if (!ex->DeliverHead()) return 0;
  // The cap is inclusive: with 1000 allowed and 900 received, a 100-byte piece passes but a
  // 101-byte piece fails.
  if (ex->received + n > ex->req->max_body_bytes) {
    ex->abort_error = Error(Sprintf("response body exceeds %d bytes", ex->req->max_body_bytes), kBodyTooLarge);
    return 0;
  }
  ex->received += n;
  if (ex->sink != nullptr) {
    if (ex->sink->on_data) {
      if (auto ok = ex->sink->on_data(std::string_view(buf, n)); !ok) {
        ex->abort_error = ok.error();
        return 0;
      }
    }
  } else {
    ex->resp.body.append(buf, n);
  }
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(user);
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which is how a cancel is
  // noticed while waiting on the network.
  return ex->ctx->Done() ? 1 : 0;
}

Result<Response> Perform(const Context& ctx, const Request& req, const BodySink* sink) {
  GlobalInit();
  const std::string what = Sprintf("%s %q", MethodWord(req.method), req.url);
  if (auto err = ctx.Err()) return Fail(Wrap(what, *err));

  // The earlier of the request's limit and the context's deadline.
  std::optional<Clock::time_point> deadline = ctx.Deadline();
  if (req.timeout > Clock::duration::zero()) {
    auto own = Clock::now() + std::chrono::duration_cast<Clock::duration>(req.timeout);
    // For example, a 200 ms request limit under a context with 5 s left puts the deadline 200 ms
    // ahead.
    if (!deadline || own < *deadline) deadline = own;
  }
  long timeout_ms = 0;
  if (deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    // Less than one whole millisecond left counts as already past, so nothing is sent.
    if (left <= 0) return Fail(Wrap(what, Error(kDeadlineExceeded)));
    timeout_ms = static_cast<long>(left);
  }

  CURL* curl = curl_easy_init();
  if (curl == nullptr) return Fail(what + ": cannot create a connection handle");
  Exchange ex;
  ex.ctx = &ctx;
  ex.req = &req;
  ex.sink = sink;
  ex.curl = curl;
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  // NOSIGNAL keeps curl from using signals for its timeouts when calls run on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  if (IsLoopbackURL(req.url)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (!req.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, req.ca_file.c_str());
  if (timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);

  // A GET with a body, and any other method except HEAD, goes out as a custom request that carries
  // the body.
  if (req.method == "GET" && req.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  }
  // An empty Expect header stops curl from asking for 100 Continue before it sends a large body.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const auto& [name, value] : req.headers) {
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  CURLcode code = curl_easy_perform(curl);
  // An error raised by the sink here is still returned first, below.
  if (code == CURLE_OK) ex.DeliverHead();  // an empty body never reached OnBody
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (ex.abort_error) return Fail(*ex.abort_error);
  if (code == CURLE_OK) return std::move(ex.resp);
  // A timeout with no context error came from the request's own limit, so it also gets
  // kDeadlineExceeded.
  if (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_OPERATION_TIMEDOUT) {
    std::optional<Error> err = ctx.Err();
    return Fail(Wrap(what, err ? *err : Error(kDeadlineExceeded)));
  }
  // curl's detailed message is preferred to the generic text for the code.
  std::string reason = errbuf[0] != '\0' ? std::string(strings::TrimSpace(errbuf)) : curl_easy_strerror(code);
  return Fail(what + ": " + reason);
}

}  // namespace

std::string Response::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // A linear scan that returns the first match, so a repeated header yields its first value.
    if (strings::EqualFoldASCII(n, name)) return v;
  }
  return "";
}

Result<Response> Do(const Context& ctx, const Request& req) { return Perform(ctx, req, nullptr); }

Result<Response> Do(const Context& ctx, const Request& req, const BodySink& sink) {
  return Perform(ctx, req, &sink);
}

bool IsLoopbackURL(std::string_view url) {
  GlobalInit();
  CURLU* u = curl_url();
  if (u == nullptr) return false;
  bool loopback = false;
  char* host = nullptr;
  // curl parses the URL, so the host tested is the one curl would connect to, not text that
  // appears after a user part or fragment.
  if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr) {
    std::string h = strings::ToLowerASCII(host);
    loopback = h == "localhost" || h == "[::1]" || h == "::1" || h.starts_with("127.");
    if (h.starts_with("127.")) {
      // Only a dotted IPv4 address, not a name such as "127.example.com".
      loopback = std::all_of(h.begin(), h.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    }
  }
  curl_free(host);
  curl_url_cleanup(u);
  return loopback;
}

}  // namespace mt::http
