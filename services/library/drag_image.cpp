// The drag image: a small waveform picture of the first dragged sample,
// cached by the file's identity in the drag-image folder.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "base/files.h"
#include "base/paths.h"
#include "base/sha1.h"
#include "base/textfmt.h"
#include "services/analysis/peaks.h"
#include "services/library/service.h"

namespace mt::library {
namespace {

constexpr uint8_t kBackground[4] = {26, 26, 30, 235};  // 24, 24, 28 premultiplied by 235
constexpr uint8_t kStroke[4] = {120, 200, 255, 255};

// The row of a level: the middle row for 0, row 0 for +1, one past the
// bottom for -1. Out-of-range and non-finite levels stay off the picture.
int RowOf(float level, int middle) {
  float v = std::isfinite(level) ? level * static_cast<float>(middle) : 0.0f;
  v = std::clamp(v, -4.0f * middle, 4.0f * middle);
  return middle - static_cast<int>(std::trunc(v));
}

}  // namespace

std::string DragImageName(const std::string& path, int64_t size, int64_t mtime_ns) {
  return Sha1Hex(Sprintf("%s|%d|%d", path, size, mtime_ns)) + ".png";
}

analysis::RGBAImage RenderWaveformPNG(const std::vector<float>& min, const std::vector<float>& max) {
  analysis::RGBAImage img;
  img.Width = kDragImageWidth;
  img.Height = kDragImageHeight;
  img.Pixels.resize(size_t(img.Width) * img.Height * 4);
  for (size_t p = 0; p < img.Pixels.size(); p += 4) std::copy(kBackground, kBackground + 4, &img.Pixels[p]);
  const size_t buckets = max.size();
  if (buckets == 0) return img;
  const int middle = img.Height / 2;
  for (int x = 0; x < img.Width; ++x) {
    size_t i = std::min(buckets * size_t(x) / size_t(img.Width), buckets - 1);
    int y1 = RowOf(max[i], middle);
    int y2 = RowOf(i < min.size() ? min[i] : 0.0f, middle);
    int top = std::max(0, std::min(y1, y2));
    int bottom = std::min(img.Height - 1, std::max(y1, y2));
    for (int y = top; y <= bottom; ++y) {
      std::copy(kStroke, kStroke + 4, &img.Pixels[(size_t(y) * img.Width + x) * 4]);
    }
  }
  return img;
}

// The folder of the drag images: the data folder's cache folder once it is
// set; before that a private folder of this user in the temporary folder,
// made once and checked on every use, never a fixed name there.
Result<std::string> Service::dragImageDir() {
  if (std::string dir = thumbnailCacheDir(); !dir.empty()) {
    if (auto made = files::MkdirAll(dir, 0755); !made) return Fail(made.error());
    return dir;
  }
  return drag.fallbackDir.Get();
}

Result<std::string> Service::dragThumbnail(int64_t sample_id, const std::string& path) {
  auto dir = dragImageDir();
  if (!dir) return Fail(dir.error());
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Fail(PathError("stat", path, errno));
  const int64_t mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  std::string image = paths::Join(*dir, DragImageName(path, int64_t(st.st_size), mtime_ns));
  if (files::IsFileNotDir(image)) return image;

  db::DB::Peaks peaks;
  if (sample_id > 0 && store_ != nullptr) peaks = store_->DragWaveformPeaks(sample_id);
  if (!peaks.Found) {
    auto streamed = analysis::StreamPeaks(path, kDragImageWidth);
    if (!streamed) return Fail(streamed.error());
    peaks.Min = std::move(streamed->Min);
    peaks.Max = std::move(streamed->Max);
  }
  auto png = analysis::EncodePNG(RenderWaveformPNG(peaks.Min, peaks.Max));
  if (!png) return Fail(png.error());
  // Through a temporary file and a rename: two gestures writing the same
  // image never leave a part of one, and a link in its place is replaced,
  // not followed.
  if (auto written = files::WriteFileAtomic(image, *png, 0644); !written) return Fail(written.error());
  return image;
}

}  // namespace mt::library
