// Spectrogram images with their quality verdict, cached as two files per
// content: KEY.png (what the media endpoint serves) and KEY.json (the
// numbers of that image).
#include <sys/stat.h>

#include <mutex>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/sha1.h"
#include "base/textfmt.h"
#include "services/analysis/quality_estimate.h"
#include "services/analysis/spectrogram.h"
#include "services/analysis/spectrogram_image.h"
#include "services/player/service.h"

namespace mt::player {

namespace {

constexpr int kSpecWidth = 1'200;
constexpr int kSpecHeight = 600;
constexpr const char* kSpecKeyVersion = "v1";

// One spectrogram at a time in the whole process, cache look-up included,
// so that a second request for the same file finds the first one's files.
std::mutex& SpectrogramLock() {
  static std::mutex mu;
  return mu;
}

// The cached record when both files are there and the record is usable.
std::optional<SpectrogramData> ReadCached(const std::string& image_path, const std::string& data_path) {
  if (files::KindOf(image_path) != files::Kind::kFile) return std::nullopt;
  auto text = files::ReadFile(data_path);
  if (!text) return std::nullopt;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  SpectrogramData d;
  if (!FromJSON(j, d) || d.Width <= 0) return std::nullopt;
  d.ImagePath = image_path;
  d.Cached = true;
  return d;
}

}  // namespace

void Service::SetSpectrogramCacheDir(const std::string& folder) {
  std::unique_lock lock(specMu);
  specCacheDir = folder;
}

// Never a fixed name in the shared temporary folder: another user could
// make it first, as a link or as a folder they can write.
Result<std::string> Service::spectrogramCacheDir() {
  std::string folder;
  {
    std::shared_lock lock(specMu);
    folder = specCacheDir;
  }
  if (folder.empty()) return specFallbackDir.Get();
  if (auto made = files::MkdirAll(folder, 0755); !made) return Fail(made.error());
  return folder;
}

// A known file is named by its content hash, so it keeps its image when it
// moves; any other file by its path, size and modification time.
std::string Service::spectrogramKey(const std::string& path) {
  std::string identity;
  const CacheTarget target = resolveCache(path);
  struct stat st{};
  if (target.Known && !target.Hash.empty()) {
    identity = "h:" + target.Hash;
  } else if (::stat(path.c_str(), &st) == 0) {
    const int64_t mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    identity = Sprintf("%s|%d|%d", path, int64_t(st.st_size), mtime_ns);
  } else {
    identity = path;
  }
  return Sha1Hex(Sprintf("%s|%dx%d|%s", kSpecKeyVersion, kSpecWidth, kSpecHeight, identity));
}

Result<SpectrogramData> Service::Spectrogram(const std::string& path) {
  if (path.empty()) return Fail("empty path");
  if (auto ok = checkAllowed(path); !ok) return Fail(ok.error());
  std::lock_guard lock(SpectrogramLock());

  auto folder = spectrogramCacheDir();
  if (!folder) return Fail(folder.error());
  const std::string key = spectrogramKey(path);
  const std::string image_path = paths::Join(*folder, key + ".png");
  const std::string data_path = paths::Join(*folder, key + ".json");

  if (auto hit = ReadCached(image_path, data_path)) return *hit;

  auto spec = analysis::ComputeSpectrogram(path, kSpecWidth, kSpecHeight, 0);
  if (!spec) return Fail(Errorf("spectrogram: %w", spec.error()));
  const analysis::QualityEstimate q = analysis::EstimateQuality(&*spec, path);

  SpectrogramData d;
  d.ImagePath = image_path;
  d.Width = spec->Width;
  d.Height = spec->Height;
  d.SampleRate = spec->SampleRate;
  d.Channels = spec->Channels;
  d.Duration = spec->Duration;
  d.MaxFreq = spec->MaxFreq;
  d.MinDb = spec->MinDb;
  d.CutoffHz = q.CutoffHz;
  d.Sharp = q.Sharp;
  d.DropDb = q.DropDb;
  d.Quality = q.Quality;
  d.Detail = q.Detail;
  d.Suspicious = q.Suspicious;

  // The image reaches its name in one move; the numbers follow it, so a
  // data file never describes a missing or older image.
  if (auto wrote = analysis::WriteSpectrogramPNG(image_path, *spec); !wrote) return Fail(wrote.error());
  json::Writer w;
  w.Value(d);
  (void)files::WriteFileAtomic(data_path, w.Take(), 0644);  // a miss next time at worst
  return d;
}

}  // namespace mt::player
