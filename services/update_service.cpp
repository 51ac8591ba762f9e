#include "services/update_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <utility>

#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/datadir.h"
#include "services/version.h"

#ifndef MT_UPDATE_MANIFEST_URL
#define MT_UPDATE_MANIFEST_URL ""
#endif

namespace mt::services {
namespace {

constexpr size_t kMaxManifestBytes = size_t{1} << 20;

// A new folder "marrowtide-update-<random number>" inside `parent`, made
// only for this download (mode 0700).
Result<std::string> MakeDownloadFolder(const std::string& parent) {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string dir = paths::Join(parent, Sprintf("marrowtide-update-%d", static_cast<uint32_t>(random())));
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    if (errno != EEXIST) return Fail(PathError("mkdir", dir, errno));
  }
  return Fail(Sprintf("mkdir %s: too many attempts", paths::Join(parent, "marrowtide-update-*")));
}

Result<void> VerifyChecksum(const std::string& file, std::string_view expected) {
  if (expected.empty()) return Fail(std::string(kNoChecksum));
  if (expected.starts_with("sha256:")) expected.remove_prefix(7);
  auto actual = Sha256FileHex(file);
  if (!actual) return Fail(actual.error());
  if (!strings::EqualFoldASCII(*actual, expected)) {
    return Fail(Sprintf("checksum mismatch: expected %s, got %s", expected, *actual));
  }
  return {};
}

Result<void> WriteAll(int fd, const std::string& file, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("write", file, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

template <class T>
std::string ToJSON(const T& value) {
  json::Writer w;
  w.Value(value);
  return w.Take();
}

}  // namespace

UpdaterOptions DefaultUpdaterOptions() {
  UpdaterOptions o;
  o.manifest_url = MT_UPDATE_MANIFEST_URL;
  o.current_version = Version;
  return o;
}

UpdaterService::UpdaterService(UpdaterOptions options) : options_(std::move(options)) {}

UpdaterService::~UpdaterService() { ServiceShutdown(); }

void UpdaterService::SetBroadcast(BroadcastFn broadcast) {
  std::unique_lock lock(mu_);
  broadcast_ = std::move(broadcast);
}

Context UpdaterService::BaseContext() const {
  std::shared_lock lock(mu_);
  return base_ctx_;
}

void UpdaterService::SetState(std::string_view state) {
  std::unique_lock lock(mu_);
  state_ = std::string(state);
}

void UpdaterService::RecordFailure(const Error& err) {
  std::unique_lock lock(mu_);
  state_ = "error";
  last_error_ = err.Message();
}

void UpdaterService::Broadcast(std::string_view name, const std::string& payload) {
  BroadcastFn broadcast;
  {
    std::shared_lock lock(mu_);
    broadcast = broadcast_;
  }
  if (broadcast) broadcast(std::string(name), payload);
}

Result<std::optional<UpdateInfo>> UpdaterService::CheckForUpdate() {
  if (options_.manifest_url.empty()) return std::optional<UpdateInfo>();
  {
    std::unique_lock lock(mu_);
    state_ = "checking";
    last_error_.clear();
  }

  auto fetched = [&]() -> Result<UpdateManifest> {
    http::Request req;
    req.url = options_.manifest_url;
    req.timeout = options_.check_timeout;
    req.max_body_bytes = kMaxManifestBytes;
    req.ca_file = options_.ca_file;
    auto resp = http::Do(BaseContext(), req);
    if (!resp) return Fail(resp.error());
    if (resp->status != 200) return Fail(Sprintf("unexpected status: %d", resp->status));
    return DecodeUpdateManifest(resp->body);
  }();
  if (!fetched) {
    RecordFailure(fetched.error());
    return Fail(Errorf("failed to fetch update manifest: %w", fetched.error()));
  }

  const UpdateManifest& m = *fetched;
  auto entry = m.platforms.find(options_.platform_key);
  if (entry != m.platforms.end() && isNewerVer(options_.current_version, m.version) &&
      hostMeetsMinimumOS(entry->second.minimum_os)) {
    UpdateInfo info{m.version, m.release_date, m.release_notes, entry->second.size, entry->second.url,
                    entry->second.checksum};
    std::unique_lock lock(mu_);
    pending_ = info;
    state_ = "available";
    return std::optional<UpdateInfo>(std::move(info));
  }
  SetState("idle");
  return std::optional<UpdateInfo>();
}

Result<void> UpdaterService::Download(const Context& ctx, const UpdateInfo& info, const std::string& file) {
  if (!strings::ToLowerASCII(info.downloadURL).starts_with("https://") && !http::IsLoopbackURL(info.downloadURL)) {
    return Fail(Sprintf("refusing to download the update from a non-https address: %s", info.downloadURL));
  }
  const int64_t cap = info.size > 0 ? info.size : options_.max_download_bytes;
  http::Request req;
  req.url = info.downloadURL;
  req.timeout = options_.download_timeout;
  req.max_body_bytes = static_cast<size_t>(cap);
  req.ca_file = options_.ca_file;

  int fd = -1;
  DownloadProgress progress;
  const auto start = std::chrono::steady_clock::now();
  auto last_event = start;
  http::BodySink sink;
  sink.on_response = [&](const http::Response& head) -> Result<void> {
    if (head.status != 200) return Fail(Sprintf("download returned status %d", head.status));
    if (head.content_length > cap) {
      return Fail(Sprintf("download of %d bytes is larger than the release's %d", head.content_length, cap));
    }
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(PathError("open", file, errno));
    progress.total = head.content_length >= 0 ? head.content_length : info.size;
    return {};
  };
  sink.on_data = [&](std::string_view piece) -> Result<void> {
    if (auto written = WriteAll(fd, file, piece); !written) return written;
    progress.downloaded += static_cast<int64_t>(piece.size());
    auto now = std::chrono::steady_clock::now();
    if (now - last_event >= options_.progress_interval) {
      last_event = now;
      double seconds = std::chrono::duration<double>(now - start).count();
      progress.percentage = progress.total > 0 ? double(progress.downloaded) / double(progress.total) * 100 : 0;
      progress.bytesPerSecond = seconds > 0 ? double(progress.downloaded) / seconds : 0;
      Broadcast(kUpdateProgressEvent, ToJSON(progress));
    }
    return {};
  };
  auto done = http::Do(ctx, req, sink);
  if (fd >= 0 && ::close(fd) != 0 && done) return Fail(PathError("close", file, errno));
  if (!done) return Fail(done.error());
  progress.percentage = 100;
  progress.bytesPerSecond = 0;
  Broadcast(kUpdateProgressEvent, ToJSON(progress));
  return {};
}

Result<void> UpdaterService::DownloadAndApply() {
  std::optional<UpdateInfo> info = GetUpdateInfo();
  if (!info) return Fail(std::string(kNoUpdateAvailable));
  {
    std::unique_lock lock(mu_);
    state_ = "downloading";
    last_error_.clear();
  }

  std::string folder;
  auto outcome = [&]() -> Result<void> {
    auto made = MakeDownloadFolder(options_.temp_dir.empty() ? paths::TempDir() : options_.temp_dir);
    if (!made) return Fail(made.error());
    folder = *made;
    std::string file = paths::Join(folder, "MarrowTide-" + SanitizeVersionForFileName(info->version) + ".dmg");
    if (auto r = Download(BaseContext(), *info, file); !r) return r;
    if (auto r = VerifyChecksum(file, info->checksum); !r) return r;
    SetState("installing");
    // Installing a downloaded release is not supported on this platform.
    return Fail(std::string(kInstallUnsupported));
  }();
  if (!folder.empty()) (void)files::RemoveAll(folder);
  if (!outcome) RecordFailure(outcome.error());
  return outcome;
}

std::string UpdaterService::GetCurrentVersion() const { return options_.current_version; }

std::string UpdaterService::GetState() const {
  std::shared_lock lock(mu_);
  return state_;
}

std::optional<UpdateInfo> UpdaterService::GetUpdateInfo() const {
  std::shared_lock lock(mu_);
  return pending_;
}

std::string UpdaterService::GetLastError() const {
  std::shared_lock lock(mu_);
  return last_error_;
}

void UpdaterService::CheckAndNotify() {
  auto found = CheckForUpdate();
  if (!found) {
    log::Printf("[Updater] Background check failed: %v", found.error());
    return;
  }
  if (!*found) return;
  log::Printf("[Updater] Update available: %s -> %s", options_.current_version, (*found)->version);
  Broadcast(kUpdateAvailableEvent, ToJSON(**found));
}

void UpdaterService::BackgroundLoop(Context ctx) {
  if (!SleepFor(ctx, std::chrono::duration_cast<Clock::duration>(options_.first_check_delay))) return;
  for (;;) {
    CheckAndNotify();
    if (!SleepFor(ctx, std::chrono::duration_cast<Clock::duration>(options_.check_interval))) return;
  }
}

Result<void> UpdaterService::ServiceStartup() {
  if (options_.current_version == "dev") {
    log::Line("[Updater] Running in dev mode, skipping update checks");
    return {};
  }
  if (options_.manifest_url.empty()) {
    log::Line("[Updater] No update address in this build, skipping update checks");
    return {};
  }
  std::unique_lock lock(mu_);
  if (loop_.joinable()) return {};  // started already
  auto [ctx, cancel] = WithCancel(Background());
  base_ctx_ = ctx;
  cancel_ = cancel;
  loop_ = std::thread([this, ctx] { BackgroundLoop(ctx); });
  return {};
}

Result<void> UpdaterService::ServiceShutdown() {
  std::thread loop;
  {
    std::unique_lock lock(mu_);
    if (cancel_) {
      cancel_();
      cancel_ = nullptr;
    }
    loop = std::move(loop_);
  }
  if (loop.joinable()) loop.join();
  return {};
}

}  // namespace mt::services
