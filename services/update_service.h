// The update service: finds out whether a newer release exists, keeps the
// offer, and on request downloads and verifies it.
//
// States: "idle" (the start), "checking", "available", "downloading",
// "installing", "error". A check sets "checking", then "available" (a newer
// release for this platform; the offer is kept as the pending update),
// "idle" (nothing newer; an earlier offer stays pending) or "error". A
// download sets "downloading", then "installing" after the checksum was
// verified, and "error" on any failure. Installing a release is not
// supported on this platform, so every download that passes verification
// ends in "error" too; the downloaded file is removed with its temporary
// folder whatever the outcome. The pending update survives every failure.
//
// Nothing is written to disk but the temporary download; the offer and the
// last error live in memory only.
//
// When the build names no manifest address the service never makes a
// request: checks return no offer and the state stays as it is.
//
// Life cycle: created once by the start-up code; the window shell calls
// ServiceStartup when the application starts (a background check 10
// seconds later and then every 6 hours, not in a "dev" build) and
// ServiceShutdown when it quits (the loop ends, a fetch or download in
// progress is aborted). Calls before ServiceStartup run with a context that
// never ends.
//
// Concurrency: one reader-writer lock over the state, the offer, the last
// error and the base context, each taken briefly; checks and downloads may
// run at the same time from any thread, each setting the state as it goes.
// Events are broadcast without holding the lock.
//
// Bound methods: CheckForUpdate, DownloadAndApply, GetCurrentVersion,
// GetState, GetUpdateInfo, GetLastError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "base/errors.h"
#include "services/update_manifest.h"

namespace mt::services {

inline constexpr std::string_view kNoUpdateAvailable = "no update available";
inline constexpr std::string_view kNoChecksum = "no checksum provided";
inline constexpr std::string_view kInstallUnsupported = "auto-update is not supported on Linux";
inline constexpr std::string_view kUpdateAvailableEvent = "updater:update-available";
inline constexpr std::string_view kUpdateProgressEvent = "updater:progress";

// The window shell's broadcast: an event name and its payload as JSON text.
using BroadcastFn = std::function<void(const std::string& name, const std::string& payload_json)>;

struct UpdaterOptions {
  // The manifest's address; empty means no update checks at all. The build
  // setting MT_UPDATE_MANIFEST_URL gives the program's value.
  std::string manifest_url;
  std::string current_version;  // the program's Version
  std::string platform_key{kUpdatePlatformKey};
  // The folder in which the download's own temporary folder is made; empty
  // means the system's temporary folder.
  std::string temp_dir;
  // A PEM bundle to trust instead of the system's certificates.
  std::string ca_file;
  std::chrono::nanoseconds check_timeout = std::chrono::seconds(15);
  std::chrono::nanoseconds download_timeout = std::chrono::minutes(10);
  std::chrono::nanoseconds first_check_delay = std::chrono::seconds(10);
  std::chrono::nanoseconds check_interval = std::chrono::hours(6);
  std::chrono::nanoseconds progress_interval = std::chrono::milliseconds(100);
  // The download cap when the manifest gives no size.
  int64_t max_download_bytes = int64_t{512} << 20;
};

// The program's own options: its version and the build's manifest address.
UpdaterOptions DefaultUpdaterOptions();

class UpdaterService {
 public:
  explicit UpdaterService(UpdaterOptions options);
  ~UpdaterService();
  UpdaterService(const UpdaterService&) = delete;
  UpdaterService& operator=(const UpdaterService&) = delete;

  // The shell's broadcast, once the window application exists; an empty
  // function detaches it. Without it no event goes out.
  void SetBroadcast(BroadcastFn broadcast);

  // One check of the manifest (15 seconds at most). An offer when a newer
  // release exists for this platform; none otherwise. A failure sets the
  // state "error" and is returned as "failed to fetch update manifest: ...".
  Result<std::optional<UpdateInfo>> CheckForUpdate();
  // Downloads the pending update (10 minutes at most; https only, except to
  // a loopback address; at most the manifest's size, or 512 MiB), sending
  // "updater:progress" at most every 100 ms and once at the end, verifies
  // its SHA-256 and tries to install it. Fails with "no update available"
  // (state unchanged) without a pending update.
  Result<void> DownloadAndApply();
  std::string GetCurrentVersion() const;
  std::string GetState() const;
  std::optional<UpdateInfo> GetUpdateInfo() const;
  // "" after a new check or download began.
  std::string GetLastError() const;

  // The shell's start hook: starts the background checks (not in a "dev"
  // build, nor without a manifest address). Always succeeds.
  Result<void> ServiceStartup();
  // The shell's stop hook: ends the background checks and aborts work in
  // progress; waits for the loop to end. Always succeeds.
  Result<void> ServiceShutdown();

 private:
  Context BaseContext() const;
  void SetState(std::string_view state);
  // Records a failure as the state "error" and the last error.
  void RecordFailure(const Error& err);
  void Broadcast(std::string_view name, const std::string& payload);
  Result<void> Download(const Context& ctx, const UpdateInfo& info, const std::string& file);
  void BackgroundLoop(Context ctx);
  void CheckAndNotify();

  const UpdaterOptions options_;
  mutable std::shared_mutex mu_;
  std::string state_ = "idle";
  std::optional<UpdateInfo> pending_;
  std::string last_error_;
  Context base_ctx_;  // Background() until the start hook
  CancelFunc cancel_;
  BroadcastFn broadcast_;
  std::thread loop_;
};

}  // namespace mt::services
