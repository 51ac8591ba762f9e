// The media endpoint "/_media": library audio and images for the page's
// audio elements and image tags. Only files that the media allow-list
// admits are served, with a fixed content type by extension, cache headers,
// byte ranges and 304, and for images an optional cached JPEG thumbnail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/shell/http_types.h"

namespace mt::app {

// Which paths may be served (`mediaAllowlist`); the library database meets
// it. Called concurrently.
class MediaAllowlist {
 public:
  virtual ~MediaAllowlist() = default;
  virtual bool IsAllowedPath(const std::string& path) = 0;
};

// The analysis engine's thumbnails: `normalize` turns a requested width into
// an allowed one (0: none), `make` returns the cached JPEG of a source image
// at that width in the folder. Both unset until the engine exists: no
// thumbnails are made then.
struct Thumbnailer {
  std::function<int(int)> normalize;
  std::function<Result<std::string>(const std::string& source, const std::string& folder, int width)> make;
  explicit operator bool() const { return normalize && make; }
};

struct MediaOptions {
  MediaAllowlist* allowlist = nullptr;  // none: every request is refused
  std::string thumbnail_dir;            // empty: no thumbnails
  Thumbnailer thumbnails;
};

// Answers one media request (any path under "/_media").
void ServeMedia(const MediaOptions& options, const platform::shell::Request& req,
                platform::shell::Response& res);

// The content type of a media path by its lower-cased extension; nullopt
// for anything but the ten audio and three image types.
std::optional<std::string> MediaContentType(std::string_view path);
bool IsImageType(std::string_view content_type);
// The extension as the endpoint reads it: from the last point of the last
// element ("/" or "\" end an element), lower-cased; "" when none.
std::string MediaExtension(std::string_view path);
// The width to ask for: 0 for an empty or non-decimal text; otherwise the
// normalised width (0 when not positive or too large).
int ParseThumbWidth(std::string_view text, const std::function<int(int)>& normalize);
// "SIZEHEX-MTIMENSHEX" in double quotes.
std::string MediaETag(int64_t size, int64_t mod_time_ns);

}  // namespace mt::app
