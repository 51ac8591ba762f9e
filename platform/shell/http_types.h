// The request and response of the loopback server as the handlers see them:
// plain values, so that handlers (the asset handler, bound calls, the media
// endpoint) are written and tested without the HTTP library.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mt::platform::shell {

struct Request {
  std::string method;  // "GET", "POST", "HEAD", ...
  std::string path;    // decoded, without the query
  // Query values in their order, each key's first value first.
  std::multimap<std::string, std::string> query;
  // Header names in lower case.
  std::multimap<std::string, std::string> headers;
  std::string body;

  // The first value of a query key; "" when absent.
  std::string Query(std::string_view key) const;
  bool HasQuery(std::string_view key) const;
  // The first value of a header (any case); "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// An open file that a response reads from; closed when the last response
// part that refers to it is gone.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// One piece of a response body: bytes held in memory, or a stretch of an
// open file read while the response is written.
struct BodyPart {
  std::string bytes;
  std::shared_ptr<OpenFile> file;
  int64_t offset = 0;
  int64_t length = 0;  // of the file stretch

  int64_t Size() const { return file ? length : static_cast<int64_t>(bytes.size()); }
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<BodyPart> body;

  // Replaces a header of that name (any case) or adds it.
  void SetHeader(std::string_view name, std::string value);
  std::string Header(std::string_view name) const;
  void RemoveHeader(std::string_view name);
  // Replaces the body with bytes held in memory.
  void SetBody(std::string bytes);
  void AppendBytes(std::string bytes);
  void AppendFile(std::shared_ptr<OpenFile> file, int64_t offset, int64_t length);
  int64_t BodySize() const;
  // The body read whole (tests; file parts are read from their files).
  std::string BodyText() const;

  // A short plain-text answer: the message and a line end, with the type
  // "text/plain; charset=utf-8".
  void SetText(int code, std::string_view message);
};

}  // namespace mt::platform::shell
