/*
 * Exercises ServeContent against a 20-byte in-memory sample that carries an ETag and a
 * modification time. It covers the ParseRange table, whole, single and multipart answers, 416,
 * conditional headers, HEAD, and the HTTP date round trip.
 */
#include "platform/shell/serve_content.h"

#include <gtest/gtest.h>

namespace mt::platform::shell {
namespace {

// Each byte's text is its own index, so "bytes=2-4" reads back as "234".
const std::string kData = "0123456789abcdefghij";  // 20 bytes

// No file is set, so AppendStretch reads from bytes. size equals kData's length, as that path
// needs.
Content Sample() {
  Content c;
  c.content_type = "audio/wav";
  c.size = static_cast<int64_t>(kData.size());
  c.bytes = kData;
  c.etag = "\"14-10\"";
  c.mod_time_ns = int64_t{784111777} * 1'000'000'000;  // Sun, 06 Nov 1994 08:49:37 GMT
  return c;
}

// Header names are given in lower case, and the method defaults to GET.
Response Serve(std::vector<std::pair<std::string, std::string>> headers, std::string method = "GET") {
  Request req;
  req.method = method;
  req.path = "/x";
  for (auto& [k, v] : headers) req.headers.emplace(k, v);
  Response res;
  ServeContent(req, res, Sample());
  return res;
}

// All cases parse against size 20. "bytes=30-40" alone is unsatisfiable, but next to "2-3" the
// satisfiable spec survives. "bytes=4-2" is malformed rather than empty.
TEST(ParseRange, Table) {
  struct Case {
    const char* header;
    bool ok;
    std::vector<std::pair<int64_t, int64_t>> ranges;  // start, length
  } cases[] = {
      {"bytes=0-99", true, {{0, 20}}},
      {"bytes=2-4", true, {{2, 3}}},
      {"bytes=5-", true, {{5, 15}}},
      {"bytes=-3", true, {{17, 3}}},
      {"bytes=-30", true, {{0, 20}}},
      {"bytes=0-1, 4-5", true, {{0, 2}, {4, 2}}},
      {"bytes=30-40", false, {}},
      {"bytes=30-40,2-3", true, {{2, 2}}},
      {"bytes=4-2", false, {}},
      {"bytes=a-b", false, {}},
      {"items=0-1", false, {}},
      {"bytes=", false, {}},
  };
  for (const auto& c : cases) {
    auto r = ParseRange(c.header, 20);
    ASSERT_EQ(r.has_value(), c.ok) << c.header;
    if (!r) continue;
    ASSERT_EQ(r->size(), c.ranges.size()) << c.header;
    for (size_t i = 0; i < r->size(); ++i) {
      EXPECT_EQ((*r)[i].start, c.ranges[i].first) << c.header;
      EXPECT_EQ((*r)[i].length, c.ranges[i].second) << c.header;
    }
  }
}

TEST(ServeContent, WholeContentWithValidators) {
  Response res = Serve({});
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.BodyText(), kData);
  EXPECT_EQ(res.Header("Content-Type"), "audio/wav");
  EXPECT_EQ(res.Header("Accept-Ranges"), "bytes");
  EXPECT_EQ(res.Header("ETag"), "\"14-10\"");
  EXPECT_EQ(res.Header("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(res.Header("Content-Length"), "20");
}

TEST(ServeContent, OneRange) {
  Response res = Serve({{"range", "bytes=2-4"}});
  EXPECT_EQ(res.status, 206);
  EXPECT_EQ(res.BodyText(), "234");
  EXPECT_EQ(res.Header("Content-Range"), "bytes 2-4/20");
  EXPECT_EQ(res.Header("Content-Length"), "3");
  EXPECT_EQ(res.Header("Content-Type"), "audio/wav");
}

// "0-1" and "18-" sum to 4 bytes, under the size, so they stay as two parts. The boundary is read
// back from Content-Type. The expected body is spelled out, including the CRLF before each later
// delimiter and the closing "--".
TEST(ServeContent, SeveralRangesAsMultipart) {
  Response res = Serve({{"range", "bytes=0-1,18-"}});
  EXPECT_EQ(res.status, 206);
  const std::string type = res.Header("Content-Type");
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  const std::string want = "--" + boundary + "\r\nContent-Range: bytes 0-1/20\r\nContent-Type: audio/wav\r\n\r\n01" +
                           "\r\n--" + boundary + "\r\nContent-Range: bytes 18-19/20\r\nContent-Type: audio/wav\r\n\r\nij" +
                           "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(res.BodyText(), want);
  EXPECT_EQ(res.Header("Content-Length"), std::to_string(want.size()));
}

// Start 50 is past the 20 bytes, so ParseRange returns nullopt.
TEST(ServeContent, UnsatisfiableRange) {
  Response res = Serve({{"range", "bytes=50-60"}});
  EXPECT_EQ(res.status, 416);
  EXPECT_EQ(res.Header("Content-Range"), "bytes */20");
}

// In "tag wins over date", the date alone would give 304, yet an If-None-Match with another tag
// decides 200. The If-Range rows show a stale tag turning a range request into a whole 200.
TEST(ServeContent, ConditionalRequests) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  } cases[] = {
      {"matching tag", {{"if-none-match", "\"14-10\""}}, 304},
      {"tag in a list", {{"if-none-match", "\"x\", W/\"14-10\""}}, 304},
      {"any tag", {{"if-none-match", "*"}}, 304},
      {"other tag", {{"if-none-match", "\"15-10\""}}, 200},
      {"not modified since", {{"if-modified-since", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 304},
      {"modified since", {{"if-modified-since", "Sun, 06 Nov 1994 08:49:36 GMT"}}, 200},
      {"tag wins over date", {{"if-none-match", "\"other\""}, {"if-modified-since", "Sun, 06 Nov 1994 08:49:37 GMT"}},
       200},
      {"if-match fails", {{"if-match", "\"other\""}}, 412},
      {"if-match holds", {{"if-match", "\"14-10\""}}, 200},
      {"stale if-range sends the whole", {{"range", "bytes=0-1"}, {"if-range", "\"old\""}}, 200},
      {"fresh if-range sends the range", {{"range", "bytes=0-1"}, {"if-range", "\"14-10\""}}, 206},
  };
  for (const auto& c : cases) {
    Response res = Serve(c.headers);
    EXPECT_EQ(res.status, c.status) << c.name;
    // A 304 must carry no body, keep the ETag and drop Content-Type.
    if (c.status == 304) {
      EXPECT_TRUE(res.body.empty()) << c.name;
      EXPECT_EQ(res.Header("ETag"), "\"14-10\"") << c.name;
      EXPECT_EQ(res.Header("Content-Type"), "") << c.name;
    }
  }
}

// HEAD still reports the full Content-Length of 20, with an empty body.
TEST(ServeContent, HeadHasHeadersOnly) {
  Response res = Serve({}, "HEAD");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.Header("Content-Length"), "20");
  EXPECT_TRUE(res.body.empty());
}

TEST(HTTPDate, RoundTripsAndRefusesOtherForms) {
  EXPECT_EQ(FormatHTTPDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  // Fails the fixed 29-character form check.
  EXPECT_FALSE(ParseHTTPDate("Sunday, 06-Nov-94 08:49:37 GMT"));
  EXPECT_FALSE(ParseHTTPDate(""));
}

}  // namespace
}  // namespace mt::platform::shell
