#include "app.h"

#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "command_line.h"
#include "platform/instance_lock.h"
#include "services/claude/path.h"
#include "services/datadir.h"
#include "services/fileaccess/access.h"
#include "services/logging.h"
#include "services/migrate.h"
#include "signals.h"

namespace mt::app {
namespace {

// What the start-up sequence builds; owned here for the life of the process.
struct App {
  std::string data_dir;
  std::unique_ptr<platform::InstanceLock> instance_lock;
  services::LogFile log_file;
  std::unique_ptr<fileaccess::Manager> file_access;

  // Releases what both the normal end and the signal path must release. Safe
  // to call twice and from two threads at once.
  void Release() {
    std::lock_guard lock(release_mu);
    if (file_access) file_access->Close();
  }
  std::mutex release_mu;
};

[[noreturn]] void Fatal(const std::string& line) {
  log::Line(line);
  _exit(1);
}

// Takes the single-instance lock before anything writes, so that a second
// launch leaves the running instance's log, database and settings alone.
// Returns false when another instance took over this launch.
bool TakeInstanceLock(App& app, int argc, char** argv) {
  auto data_dir = services::DataDir();
  if (!data_dir) return true;  // step 6 reports it
  platform::LaunchInfo launch;
  for (int i = 1; i < argc; ++i) launch.args.emplace_back(argv[i]);
  if (auto cwd = paths::Abs(".")) launch.working_dir = *cwd;
  auto acquired = platform::AcquireInstanceLock(kInstanceId, *data_dir, launch);
  if (!acquired) {
    log::Printf("[App] single-instance lock unavailable: %v", acquired.error());
    return true;
  }
  if (acquired->handed_off) return false;
  app.instance_lock = std::move(acquired->lock);
  app.instance_lock->SetSecondLaunchHandler(
      [](const platform::LaunchInfo&) { log::Line("[App] second instance launch detected"); });
  return true;
}

// Stands in for the window shell's event loop until the window exists: the
// process runs until a signal ends it.
void WaitForever() {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lock(mu);
  cv.wait(lock, [] { return false; });
}

}  // namespace

int Main(int argc, char** argv) {
  BlockTerminationSignals();
  runSubcommand(argc, argv);

  static App app;  // outlives every thread; never destroyed under them
  log::SetPrefix(log::Prefix::kDateTimeMicros);
  if (!TakeInstanceLock(app, argc, argv)) return 0;

  auto migrated = services::MigrateLegacyPaths();

  auto log_file = services::SetupLogging();
  if (log_file) {
    app.log_file = *log_file;
  } else {
    log::Printf("[App] log file setup failed (stderr only): %v", log_file.error());
  }

  if (migrated) {
    for (const auto& line : *migrated) log::Printf("[Migrate] %s", line);
  } else {
    log::Printf("[Migrate] legacy path migration failed: %v", migrated.error());
  }

  claude::EnsurePATH();

  auto data_dir = services::DataDir();
  if (!data_dir) Fatal(Sprintf("[App] resolve data dir: %v", data_dir.error()));
  app.data_dir = *data_dir;
  if (auto r = files::MkdirAll(app.data_dir, 0755); !r) Fatal(Sprintf("[App] create data dir: %v", r.error()));

  auto access = fileaccess::New(app.data_dir);
  if (access.error) log::Printf("[FileAccess] load bookmarks: %v", *access.error);
  app.file_access = std::move(access.manager);

  StartSignalWatcher([] {
    log::Line("[App] signal received, shutting down...");
    app.Release();
    _exit(0);
  });

  WaitForever();

  app.Release();
  app.log_file.Close();
  return 0;
}

}  // namespace mt::app
