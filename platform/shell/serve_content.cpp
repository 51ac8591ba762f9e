/*
 * Serves one piece of content under HTTP's conditional and range rules. ServeContent first sets
 * the validators. It then tests If-Match or If-Unmodified-Since (412), then If-None-Match or
 * If-Modified-Since (304, or 412 for other methods). Next it decides, through If-Range and the
 * method, whether a Range applies. Finally it writes the whole content, one range or a multipart
 * body. AppendStretch takes the bytes from the open file when one is set, and otherwise from the
 * in-memory view.
 */
#include "platform/shell/serve_content.h"

#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <ctime>

#include "base/strings.h"
#include "base/textfmt.h"

namespace mt::platform::shell {
namespace {

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Only ASCII digits pass, so signs, spaces and empty text are refused and the value is never
// negative. from_chars refuses values beyond the int64 range.
bool ParseInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Entity tags of an If-Match / If-None-Match list.
std::vector<std::string_view> SplitTags(std::string_view header) {
  std::vector<std::string_view> tags;
  size_t i = 0;
  // Separators are spaces, tabs and commas. "*" stands alone, and a W/ prefix stays in the tag's
  // text, so "x", W/"14-10" yields "x" and W/"14-10". At the first malformed entry, the tags found
  // so far are returned.
  while (i < header.size()) {
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t' || header[i] == ',')) ++i;
    if (i >= header.size()) break;
    size_t start = i;
    if (header[i] == '*') {
      tags.push_back(header.substr(i, 1));
      ++i;
      continue;
    }
    if (header.substr(i, 2) == "W/") i += 2;
    if (i >= header.size() || header[i] != '"') break;  // malformed: stop here
    size_t end = header.find('"', i + 1);
    if (end == std::string_view::npos) break;
    tags.push_back(header.substr(start, end + 1 - start));
    i = end + 1;
  }
  return tags;
}

std::string_view Opaque(std::string_view tag) {
  return strings::HasPrefix(tag, "W/") ? tag.substr(2) : tag;
}

// A weak own tag never matches here. List entries must equal the tag exactly, so W/"a" in the
// header does not match "a", while "*" matches any non-empty tag.
bool StrongMatch(std::string_view header, std::string_view etag) {
  if (etag.empty() || strings::HasPrefix(etag, "W/")) return false;
  for (auto t : SplitTags(header)) {
    if (t == "*" || t == etag) return true;
  }
  return false;
}

// Strips W/ from both sides, so W/"14-10" matches "14-10".
bool WeakMatch(std::string_view header, std::string_view etag) {
  if (etag.empty()) return false;
  for (auto t : SplitTags(header)) {
    if (t == "*" || Opaque(t) == Opaque(etag)) return true;
  }
  return false;
}

std::string Boundary() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    for (auto& b : raw) b = 0x5a;
  }
  return Sprintf("%x", std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

// The file wins when it is set. Otherwise offset and length index the in-memory bytes, so size
// must not exceed their length.
void AppendStretch(Response& res, const Content& c, int64_t offset, int64_t length) {
  if (c.file) {
    res.AppendFile(c.file, offset, length);
  } else {
    res.AppendBytes(std::string(c.bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(length))));
  }
}

// Last-Modified is dropped only when an ETag is present, so the 304 keeps one validator it had.
void NotModified(Response& res) {
  res.status = 304;
  res.RemoveHeader("Content-Type");
  res.RemoveHeader("Content-Length");
  if (!res.Header("ETag").empty()) res.RemoveHeader("Last-Modified");
  res.body.clear();
}

}  // namespace

std::string FormatHTTPDate(int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return Sprintf("%s, %02d %s %d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                 tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<int64_t> ParseHTTPDate(std::string_view s) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  if (s.size() != 29 || s.substr(3, 2) != ", " || s.substr(25) != " GMT") return std::nullopt;
  // Only the fixed 29-character form passes. Day, month, year and time are read at offsets 5, 8,
  // 12, 17, 20 and 23, and the weekday letters are never compared.
  std::tm tm{};
  int64_t day, year, hh, mm, ss;
  if (!ParseInt(s.substr(5, 2), day) || !ParseInt(s.substr(12, 4), year) || !ParseInt(s.substr(17, 2), hh) ||
      !ParseInt(s.substr(20, 2), mm) || !ParseInt(s.substr(23, 2), ss)) {
    return std::nullopt;
  }
  if (s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' || s[22] != ':') return std::nullopt;
  int month = -1;
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (s.substr(8, 3) == kMonths[i]) month = static_cast<int>(i);
  }
  // A seconds value of 60 is let through. timegm then reads the fields as UTC.
  if (month < 0 || day < 1 || day > 31 || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  tm.tm_mday = static_cast<int>(day);
  tm.tm_mon = month;
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_hour = static_cast<int>(hh);
  tm.tm_min = static_cast<int>(mm);
  tm.tm_sec = static_cast<int>(ss);
  return static_cast<int64_t>(timegm(&tm));
}

// Worked on size 20: "bytes=-3" gives start 17 and length 3. "bytes=0-99" clamps the end to 19,
// giving length 20. In "bytes=30-40,2-3" the first spec is skipped and only {2,2} is returned.
std::optional<std::vector<ByteRange>> ParseRange(std::string_view header, int64_t size) {
  std::vector<ByteRange> ranges;
  if (header.empty()) return ranges;
  if (!strings::HasPrefix(header, "bytes=")) return std::nullopt;
  bool no_overlap = false;
  for (const auto& raw : strings::Split(header.substr(6), ",")) {
    std::string_view spec = strings::TrimSpace(raw);
    if (spec.empty()) continue;
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view first = strings::TrimSpace(spec.substr(0, dash));
    std::string_view last = strings::TrimSpace(spec.substr(dash + 1));
    ByteRange r;
    if (first.empty()) {
      // "-N": the last N bytes.
      int64_t n;
      if (!ParseInt(last, n)) return std::nullopt;
      // "-0" asks for nothing and is counted like a range that starts past the end.
      if (n == 0) {
        no_overlap = true;
        continue;
      }
      if (n > size) n = size;
      r.start = size - n;
      r.length = n;
    } else {
      int64_t a;
      if (!ParseInt(first, a)) return std::nullopt;
      // A start at or past the end is skipped rather than refused, so other specs in the list can
      // still be served.
      if (a >= size) {
        no_overlap = true;
        continue;
      }
      r.start = a;
      if (last.empty()) {
        r.length = size - a;
      } else {
        int64_t b;
        // An end before its start makes the whole header malformed. An end past the content is
        // clamped to the last byte.
        if (!ParseInt(last, b) || b < a) return std::nullopt;
        if (b >= size) b = size - 1;
        r.length = b - a + 1;
      }
    }
    ranges.push_back(r);
  }
  // Both lines give nullopt: either every spec was skipped, or none was given, as in "bytes=".
  if (ranges.empty() && no_overlap) return std::nullopt;
  if (ranges.empty()) return std::nullopt;  // "bytes=" with nothing in it
  return ranges;
}

void ServeContent(const Request& req, Response& res, const Content& c) {
  res.body.clear();
  res.status = 200;
  res.SetHeader("Content-Type", c.content_type);
  res.SetHeader("Accept-Ranges", "bytes");
  if (!c.etag.empty()) res.SetHeader("ETag", c.etag);
  std::optional<int64_t> mod_secs;
  // Only positive times are used. Nanoseconds are cut to whole seconds so they compare with
  // second-resolution HTTP dates; for example, 784111777000000000 becomes 784111777.
  if (c.mod_time_ns && *c.mod_time_ns > 0) {
    mod_secs = *c.mod_time_ns / 1'000'000'000;
    res.SetHeader("Last-Modified", FormatHTTPDate(*mod_secs));
  }
  const bool get_or_head = req.method == "GET" || req.method == "HEAD";

  // Preconditions, in the order RFC 9110 gives them.
  if (req.HasHeader("If-Match")) {
    // When If-Match is present, If-Unmodified-Since is not consulted. With an empty own ETag,
    // StrongMatch is always false, so any If-Match then answers 412.
    if (!StrongMatch(req.Header("If-Match"), c.etag)) {
      res.SetText(412, "precondition failed");
      return;
    }
  } else if (auto ius = ParseHTTPDate(req.Header("If-Unmodified-Since")); ius && mod_secs && *mod_secs > *ius) {
    // Reached only when there is no If-Match, the date parses, and the modification time is known
    // and later than that date.
    res.SetText(412, "precondition failed");
    return;
  }
  if (req.HasHeader("If-None-Match")) {
    // If-None-Match takes over from If-Modified-Since, even when the date alone would give 304.
    if (WeakMatch(req.Header("If-None-Match"), c.etag)) {
      if (get_or_head) {
        NotModified(res);
      } else {
        res.SetText(412, "precondition failed");
      }
      return;
    }
  } else if (auto ims = ParseHTTPDate(req.Header("If-Modified-Since")); get_or_head && ims && mod_secs &&
                                                                         *mod_secs <= *ims) {
    // The same second counts as unmodified: 784111777 <= 784111777 gives 304. Against a date one
    // second earlier, the content is newer and gets 200.
    NotModified(res);
    return;
  }

  // Copied so the If-Range and method checks can clear it; an empty header leads to the
  // whole-content answer.
  std::string range_header = req.Header("Range");
  // A quoted If-Range must equal a strong own ETag exactly. Any other value must parse as a date
  // equal to the modification second. If it is not fresh, the Range is ignored and a whole 200
  // follows.
  if (!range_header.empty() && req.HasHeader("If-Range")) {
    std::string if_range = req.Header("If-Range");
    bool fresh = false;
    if (strings::HasPrefix(if_range, "\"")) {
      fresh = !c.etag.empty() && if_range == c.etag && !strings::HasPrefix(c.etag, "W/");
    } else if (auto d = ParseHTTPDate(if_range); d && mod_secs) {
      fresh = *d == *mod_secs;
    }
    if (!fresh) range_header.clear();
  }
  if (!get_or_head) range_header.clear();

  auto ranges = ParseRange(range_header, c.size);
  if (!ranges) {
    res.SetText(416, "invalid range: failed to overlap");
    res.SetHeader("Content-Range", Sprintf("bytes */%d", c.size));
    return;
  }
  int64_t sum = 0;
  for (const auto& r : *ranges) sum += r.length;
  // For example, size 20 with "bytes=0-19,0-19" sums to 40, so the full 200 answer goes out.
  if (sum > c.size) ranges->clear();  // asking for more than the whole: send the whole

  // HEAD gets every header, including Content-Length, but no body.
  const bool head = req.method == "HEAD";
  if (ranges->empty()) {
    res.SetHeader("Content-Length", FormatInt(c.size));
    if (!head) AppendStretch(res, c, 0, c.size);
    return;
  }
  res.status = 206;
  if (ranges->size() == 1) {
    const auto& r = ranges->front();
    res.SetHeader("Content-Range", Sprintf("bytes %d-%d/%d", r.start, r.start + r.length - 1, c.size));
    res.SetHeader("Content-Length", FormatInt(r.length));
    if (!head) AppendStretch(res, c, r.start, r.length);
    return;
  }
  const std::string boundary = Boundary();
  res.SetHeader("Content-Type", "multipart/byteranges; boundary=" + boundary);
  // The parts are built in a separate Response so their total size can set Content-Length even for
  // HEAD, which then discards them. Each part after the first is preceded by CRLF, and the body
  // ends with "--boundary--".
  Response parts;
  bool first = true;
  for (const auto& r : *ranges) {
    parts.AppendBytes(Sprintf("%s--%s\r\nContent-Range: bytes %d-%d/%d\r\nContent-Type: %s\r\n\r\n",
                              first ? "" : "\r\n", boundary, r.start, r.start + r.length - 1, c.size,
                              c.content_type));
    first = false;
    AppendStretch(parts, c, r.start, r.length);
  }
  parts.AppendBytes(Sprintf("\r\n--%s--\r\n", boundary));
  res.SetHeader("Content-Length", FormatInt(parts.BodySize()));
  if (!head) res.body = std::move(parts.body);
}

}  // namespace mt::platform::shell
