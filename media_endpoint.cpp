/*
 * Serves one library media file over HTTP. The query path is cleaned, checked against the
 * allow-list, typed by its extension, resolved through links and checked again. It may then be
 * swapped for a thumbnail before it is opened and handed to the shell's ServeContent with its
 * size, modification time and ETag. Each refusal answers with a plain-text status and stops. The
 * helpers are exported so tests can call them on their own.
 */
#include "media_endpoint.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "platform/shell/serve_content.h"

namespace mt::app {
namespace {

using platform::shell::Content;
using platform::shell::OpenFile;
using platform::shell::Request;
using platform::shell::Response;

// Searched in order for an exact match on the lower-cased extension; keys carry the leading dot,
// as MediaExtension returns it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kMediaTypes = {{
    {".wav", "audio/wav"},
    {".aif", "audio/x-aiff"},
    {".aiff", "audio/x-aiff"},
    {".flac", "audio/flac"},
    {".ogg", "audio/ogg"},
    {".mp3", "audio/mpeg"},
    {".m4a", "audio/mp4"},
    {".m4b", "audio/mp4"},
    {".aac", "audio/aac"},
    {".mp4", "audio/mp4"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
}};

// Resolves links and relative elements against the file system; nullopt when the file or any
// folder on the way is missing.
std::optional<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

}  // namespace

std::string MediaExtension(std::string_view path) {
  // Scans back from the end so the last dot wins: "a.b.WAV" gives ".wav"; a separator met first
  // means the last element has no extension.
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/' || c == '\\') return {};
    if (c == '.') return strings::ToLowerASCII(path.substr(i - 1));
  }
  return {};
}

std::optional<std::string> MediaContentType(std::string_view path) {
  const std::string ext = MediaExtension(path);
  for (const auto& [e, type] : kMediaTypes) {
    if (e == ext) return std::string(type);
  }
  return std::nullopt;
}

bool IsImageType(std::string_view content_type) { return strings::HasPrefix(content_type, "image/"); }

int ParseThumbWidth(std::string_view text, const std::function<int(int)>& normalize) {
  if (text.empty() || !normalize) return 0;
  bool negative = text.front() == '-';
  std::string_view digits = negative || text.front() == '+' ? text.substr(1) : text;
  if (digits.empty()) return 0;
  // Digits add up in 64 bits and are clamped at one million, so a long digit string cannot
  // overflow; "-5" reaches normalize as -5.
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > 1'000'000) n = 1'000'000;  // far above every allowed width
  }
  if (negative) n = -n;
  return normalize(static_cast<int>(n));
}

// Both values are in hex: size 1000 and mtime 16 ns give "\"3e8-10\"".
std::string MediaETag(int64_t size, int64_t mod_time_ns) { return Sprintf("\"%x-%x\"", size, mod_time_ns); }

void ServeMedia(const MediaOptions& options, const Request& req, Response& res) {
  const std::string requested = req.Query("path");
  if (requested.empty()) {
    res.SetText(400, "missing path");
    return;
  }
  // The allow-list sees the cleaned path, and exactly that path is opened:
  // "root/link/../x.wav" must not name another file than the one checked.
  const std::string path = paths::Clean(requested);
  // A missing allow-list or a relative path is refused before any file-system lookup.
  if (options.allowlist == nullptr || !paths::IsAbs(path) || !options.allowlist->IsAllowedPath(path)) {
    res.SetText(403, "forbidden");
    return;
  }
  auto content_type = MediaContentType(path);
  if (!content_type) {
    res.SetText(415, "unsupported media type");
    return;
  }
  // A link inside an allowed folder must not lead out of the allowed ones.
  auto real = RealPath(path);
  if (!real) {
    res.SetText(404, "not found");
    return;
  }
  // When resolving changed nothing, the allow-list is not asked a second time.
  if (*real != path && !options.allowlist->IsAllowedPath(*real)) {
    res.SetText(403, "forbidden");
    return;
  }

  std::string serve_path = *real;
  // A thumbnail is tried only for images with a folder set and both callbacks present; a width
  // that normalises to 0 keeps the original.
  if (IsImageType(*content_type) && !options.thumbnail_dir.empty() && options.thumbnails) {
    const int width = ParseThumbWidth(req.Query("w"), options.thumbnails.normalize);
    if (width > 0) {
      auto thumb = options.thumbnails.make(*real, options.thumbnail_dir, width);
      if (thumb) {
        serve_path = *thumb;
        content_type = "image/jpeg";
      } else {
        // A failed thumbnail falls back to the original image and is logged at debug level only.
        log::Debugf("[media] thumbnail w=%d for %s failed: %v", width, path, thumb.error());
      }
    }
  }

  int fd = ::open(serve_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    res.SetText(404, "not found");
    return;
  }
  // The descriptor goes into the shared OpenFile that the Content later carries to ServeContent.
  auto file = std::make_shared<OpenFile>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    res.SetText(404, "not found");
    return;
  }
  // A read-only open succeeds on a folder, so folders are caught here rather than at open.
  if (S_ISDIR(st.st_mode)) {
    res.SetText(400, "is a directory");
    return;
  }
  // The nanosecond modification time feeds both mod_time_ns and the ETag, so rewriting a file at
  // the same size still changes the tag.
  const int64_t mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  Content content;
  content.content_type = *content_type;
  content.size = static_cast<int64_t>(st.st_size);
  content.mod_time_ns = mtime_ns;
  content.etag = MediaETag(content.size, mtime_ns);
  content.file = std::move(file);
  res.SetHeader("Cache-Control", "private, max-age=3600");
  platform::shell::ServeContent(req, res, content);
}

}  // namespace mt::app
