// Small JPEG copies of PNG and JPEG images (cover art above all), kept in a
// cache folder under a name that changes with the source's size and
// modification time.
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/errors.h"

namespace mt::analysis {

// The allowed sizes, ascending; a size bounds the thumbnail's longer side.
inline constexpr int thumbnailWidths[] = {32, 48, 64, 96, 128, 192, 256};

// Images above this many pixels are refused from their header alone.
inline constexpr int64_t kMaxThumbnailSourcePixels = 67'108'864;

// At most this many images are decoded at once in the whole process (a
// large image costs its width × height × 8 bytes while decoded).
inline constexpr size_t kConcurrentImageDecodes = 2;

// The smallest allowed size not below `requested`; 0 for a request of 0 or
// less or above 256.
int NormalizeThumbnailWidth(int requested);

// The cached thumbnail of `source` at `size` in `cache_dir`, made when it
// is missing or empty. Two calls for the same target wait for each other,
// so it is written once; it is written to a temporary file and renamed.
// Failures: "thumbnail width must be positive", the source's status,
// "thumbnail source is a directory", creating the folder, opening the
// source, "decode config: ...", "bad image dimensions WxH", "image too
// large: WxH", "decode: ...", and writing the thumbnail.
Result<std::string> ThumbnailPath(const std::string& source, const std::string& cache_dir, int size);

// 40 lower-case hex digits: SHA-1 of "thumb-v1|SIZE|PATH|BYTES|MTIME_NS".
std::string ThumbnailKey(const std::string& source, const struct stat& st, int size);

struct ThumbSize {
  int width = 0;
  int height = 0;
};

// The thumbnail's size for a w × h source: unchanged when any is below 1 or
// the source fits; else the longer side becomes `size` and the other
// trunc(other × size / longer), at least 1.
ThumbSize ThumbnailSize(int w, int h, int size);

}  // namespace mt::analysis
