/*
 * Builds cached JPEG thumbnails. ThumbnailPath stats the source and names the cache file from its
 * path, size, byte count and modification time. Under a per-target lock it either returns an
 * existing non-empty file or calls writeThumbnail. writeThumbnail checks the header against the
 * pixel limit, then decodes rows while holding a process-wide gate. Those rows are averaged into a
 * Downscaler sized by ThumbnailSize. The result is encoded to a temporary file beside the target
 * and renamed over it.
 */
#include "services/analysis/thumbnail.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/context.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/sha1.h"
#include "base/sync.h"
#include "base/textfmt.h"
#include "services/analysis/image_codec.h"

namespace mt::analysis {
namespace {

constexpr int kJPEGQuality = 82;

// One lock per cache file, for the life of the process.
std::mutex& TargetLock(const std::string& target) {
  static std::mutex table_mu;
  // The table is never destroyed and entries are never removed, so it grows by one mutex per
  // distinct target seen.
  static auto* table = new std::map<std::string, std::unique_ptr<std::mutex>>();
  std::lock_guard lock(table_mu);
  // A new target gets an empty slot from operator[]; the mutex sits behind a unique_ptr, so the
  // returned reference stays valid as other targets are added.
  auto& slot = (*table)[target];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

sync::Semaphore& DecodeGate() {
  static sync::Semaphore* gate = new sync::Semaphore(kConcurrentImageDecodes);
  return *gate;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Box average of 16-bit premultiplied pixels into a tw × th image, or a
// straight copy when the size is unchanged.
class Downscaler {
 public:
  Downscaler(int w, int h, int tw, int th)
      : w_(w), h_(h), tw_(tw), th_(th), sums_(size_t(tw) * size_t(th) * 4), counts_(size_t(tw) * size_t(th)) {}

  void Row(int y, const uint16_t* rgba) {
    if (y < 0 || y >= h_) return;
    // Source rows map to target rows by truncation; e.g. h 500, th 48: row 499 → 48*499/500 = 47.
    // Rows outside 0..h-1 are ignored.
    const int64_t ty = std::min<int64_t>(int64_t(th_) * y / h_, th_ - 1);
    for (int x = 0; x < w_; ++x) {
      // With w 1000 and tw 96, x 0..10 land in cell 0 and x 11 in cell 1, so each cell gets 10 or
      // 11 pixels.
      const int64_t tx = std::min<int64_t>(int64_t(tw_) * x / w_, tw_ - 1);
      const size_t cell = size_t(ty) * size_t(tw_) + size_t(tx);
      for (int c = 0; c < 4; ++c) sums_[cell * 4 + size_t(c)] += rgba[size_t(x) * 4 + size_t(c)];
      ++counts_[cell];
    }
  }

  // 8-bit RGBA; cells without a source pixel stay transparent black.
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> out(sums_.size());
    for (size_t cell = 0; cell < counts_.size(); ++cell) {
      if (counts_[cell] == 0) continue;
      // Mean of the 16-bit samples with the low byte dropped, e.g. 0xff80 → 0xff.
      for (size_t c = 0; c < 4; ++c) out[cell * 4 + c] = uint8_t((sums_[cell * 4 + c] / counts_[cell]) >> 8);
    }
    return out;
  }

 private:
  int w_, h_, tw_, th_;
  std::vector<uint64_t> sums_;
  std::vector<uint64_t> counts_;
};

Result<void> writeThumbnail(const std::string& source, const std::string& target, int size) {
  File f(std::fopen(source.c_str(), "rb"));
  if (!f) return Fail(PathError("open", source, errno));
  // Only the header is read, so the size limit applies before any pixel is decoded.
  auto cfg = ReadImageConfig(f.get());
  if (!cfg) return Fail(Errorf("decode config: %w", cfg.error()));
  if (cfg->width <= 0 || cfg->height <= 0) return Fail(Errorf("bad image dimensions %dx%d", cfg->width, cfg->height));
  // Widened to 64 bits so the product cannot overflow; 10000×10000 gives 100,000,000, above the
  // limit.
  if (int64_t(cfg->width) * int64_t(cfg->height) > kMaxThumbnailSourcePixels) {
    return Fail(Errorf("image too large: %dx%d", cfg->width, cfg->height));
  }
  // The header read moved the stream; decoding restarts at the first byte.
  std::rewind(f.get());

  const ThumbSize ts = ThumbnailSize(cfg->width, cfg->height, size);
  Downscaler scaler(cfg->width, cfg->height, ts.width, ts.height);
  {
    // The block limits the permit to the decode; encoding the small result runs outside it.
    auto permit = DecodeGate().AcquirePermit(Background());
    if (!permit) return Fail(permit.error());
    auto decoded = DecodeImage(f.get(), [&](int y, const uint16_t* rgba) { scaler.Row(y, rgba); });
    if (!decoded) return Fail(Errorf("decode: %w", decoded.error()));
  }
  f.reset();
  const std::vector<uint8_t> pixels = scaler.Pixels();

  std::string tmp = paths::Join(paths::Dir(target), ".thumb-XXXXXX.jpg");
  // The temporary lies in the target's folder so the rename stays in one folder; suffix length 4
  // keeps ".jpg" and only the X's are replaced.
  const int fd = ::mkstemps(tmp.data(), 4);
  if (fd < 0) return Fail(PathError("open", tmp, errno));
  File out(::fdopen(fd, "wb"));
  if (!out) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(PathError("open", tmp, e));
  }
  auto encoded = EncodeJPEG(out.get(), ts.width, ts.height, pixels.data(), kJPEGQuality);
  const bool flushed = std::fflush(out.get()) == 0 && !std::ferror(out.get());
  const int flush_errno = errno;
  // release() hands the FILE to fclose so it is closed exactly once. A close error is reported
  // only if encoding and flushing succeeded; otherwise the encode error wins, then the flush
  // error. Every failure removes the temporary.
  if (std::fclose(out.release()) != 0 && encoded && flushed) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("close", tmp, e));
  }
  if (!encoded) {
    ::unlink(tmp.c_str());
    return Fail(encoded.error());
  }
  if (!flushed) {
    ::unlink(tmp.c_str());
    return Fail(PathError("write", tmp, flush_errno));
  }
  // rename replaces any existing target, such as an empty one, in one step.
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("rename", tmp, e));
  }
  return {};
}

}  // namespace

int NormalizeThumbnailWidth(int requested) {
  if (requested <= 0) return 0;
  // The table is ascending, so the first entry at or above the request is the smallest fit: 50 →
  // 64, 257 → none, giving 0.
  for (int w : thumbnailWidths) {
    if (w >= requested) return w;
  }
  return 0;
}

ThumbSize ThumbnailSize(int w, int h, int size) {
  if (w < 1 || h < 1 || size < 1) return {w, h};
  if (size >= w && size >= h) return {w, h};
  // Taller source: height becomes size and width scales in 64 bits; 3×1000 at 96 gives 0, raised
  // to 1. Squares take the next line: 300×300 at 32 → 32×32.
  if (w < h) return {std::max(1, int(int64_t(w) * size / h)), size};
  return {size, std::max(1, int(int64_t(h) * size / w))};
}

std::string ThumbnailKey(const std::string& source, const struct stat& st, int size) {
  // Nanoseconds, so a touch within the same second still changes the key.
  const int64_t mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + int64_t(st.st_mtim.tv_nsec);
  return Sha1Hex(Sprintf("%s|%d|%s|%d|%d", "thumb-v1", size, source, int64_t(st.st_size), mtime_ns));
}

Result<std::string> ThumbnailPath(const std::string& source, const std::string& cache_dir, int size) {
  if (size <= 0) return Fail("thumbnail width must be positive");
  struct stat st{};
  if (::stat(source.c_str(), &st) != 0) return Fail(PathError("stat", source, errno));
  if (S_ISDIR(st.st_mode)) return Fail("thumbnail source is a directory");
  if (auto mk = files::MkdirAll(cache_dir, 0755); !mk) return Fail(mk.error());
  const std::string target = paths::Join(cache_dir, ThumbnailKey(source, st, size) + ".jpg");
  // The lock spans both the existence check and the write, so a second caller for the same target
  // waits and then finds the finished file. It orders threads of this process only.
  std::lock_guard lock(TargetLock(target));
  struct stat existing{};
  // An empty file counts as missing and is rebuilt; any non-empty file is returned unread.
  if (::stat(target.c_str(), &existing) == 0 && existing.st_size > 0) return target;
  if (auto w = writeThumbnail(source, target, size); !w) return Fail(w.error());
  return target;
}

}  // namespace mt::analysis
