// Serving one piece of content as a static file server does: the whole
// content, a byte range (206), several ranges (206 multipart/byteranges), or
// not modified (304) when the request's tag or date conditions say the
// client already holds it. The content's type is set by the caller, never
// sniffed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/http_types.h"

namespace mt::platform::shell {

struct Content {
  std::string content_type;
  int64_t size = 0;
  // Modification time in nanoseconds since the Unix epoch, when known:
  // written as Last-Modified and compared with If-Modified-Since.
  std::optional<int64_t> mod_time_ns;
  // The entity tag with its double quotes ("\"3e8-10\""); empty for none.
  std::string etag;
  // Where the bytes come from: an open file, or bytes that outlive the
  // response's construction (embedded files).
  std::shared_ptr<OpenFile> file;
  std::string_view bytes;
};

// Fills `res` for a GET or HEAD of `content`. Headers the caller set before
// (Cache-Control, ...) are kept; Content-Type, Content-Length, ETag,
// Last-Modified, Accept-Ranges and Content-Range are set here. A Range that
// cannot be satisfied answers 416; failed If-Match or If-Unmodified-Since
// conditions answer 412.
void ServeContent(const Request& req, Response& res, const Content& content);

// HTTP dates (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"), in the C
// locale whatever the process locale is.
std::string FormatHTTPDate(int64_t unix_seconds);
std::optional<int64_t> ParseHTTPDate(std::string_view text);

struct ByteRange {
  int64_t start = 0;
  int64_t length = 0;
};
// Parses a Range header against a content size. nullopt: the header is
// malformed or no range overlaps the content (answer 416). An empty header
// gives an empty list.
std::optional<std::vector<ByteRange>> ParseRange(std::string_view header, int64_t size);

}  // namespace mt::platform::shell
