#include "app.h"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "asset_handler.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "command_line.h"
#include "drop_handler.h"
#include "embedded_files.h"
#include "legacy_folders.h"
#include "persistent_access.h"
#include "platform/instance_lock.h"
#include "platform/shell/application.h"
#include "services/analysis/thumbnail.h"
#include "services/claude/path.h"
#include "services/datadir.h"
#include "services/db/db.h"
#include "services/fileaccess/access.h"
#include "services/filemanager/reveal.h"
#include "services/logging.h"
#include "services/migrate.h"
#include "services/providers/secrets.h"
#include "signals.h"
#include "wiring.h"

namespace mt::app {
namespace {

// What the start-up sequence builds; owned here for the life of the process.
struct App {
  std::string data_dir;
  std::unique_ptr<platform::InstanceLock> instance_lock;
  services::LogFile log_file;
  std::unique_ptr<fileaccess::Manager> file_access;
  // Never destroyed: closed at shutdown, while late request threads may still ask it.
  db::DB* db = nullptr;
  // Never destroyed: request and drop threads use it until the process ends.
  platform::shell::Application* shell = nullptr;
  // Never destroyed: the services and their stores serve request threads
  // until the process ends.
  providers::Store* provider_store = nullptr;
  config::Store* settings_store = nullptr;
  Services* services = nullptr;

  // Releases what both the normal end and the signal path must release. Safe
  // to call twice and from two threads at once.
  void Release() {
    std::lock_guard lock(release_mu);
    if (file_access) file_access->Close();
    if (db) (void)db->Close();  // idempotent
  }
  std::mutex release_mu;
};

// The media endpoint's allow-list, answered by the library database.
class DatabaseAllowlist final : public MediaAllowlist {
 public:
  explicit DatabaseAllowlist(db::DB* db) : db_(db) {}
  bool IsAllowedPath(const std::string& path) override { return db_->IsAllowedPath(path); }

 private:
  db::DB* db_;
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

// The failure of the shell itself (no display, no loopback port): its text
// alone, as an event loop that ends with an error.
[[noreturn]] void ShellFailed(const Error& e) {
  log::Line(e.Message());
  _exit(1);
}

platform::shell::WindowOptions MainWindowOptions() {
  platform::shell::WindowOptions w;
  w.title = "MarrowTide";
  w.width = 1500;
  w.height = 1000;
  w.start_url = "/";
  w.background = {18, 18, 20, 255};
  w.enable_file_drop = true;
  w.enable_drag_out = true;
  w.dev_tools = false;
  return w;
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

  // Step 9: the library database.
  const std::string db_path = paths::Join(app.data_dir, "marrowtide.db");
  auto opened = db::Open(db_path);
  if (!opened) Fatal(Sprintf("[App] open database: %v", opened.error()));
  app.db = opened->release();
  log::Printf("[App] database ready at %s", db_path);

  // Step 10: the provider-key store, keys in the desktop keyring.
  auto provider_store = providers::NewStore(app.data_dir, providers::NewKeyringSecrets());
  if (!provider_store) Fatal(Sprintf("[App] provider store: %v", provider_store.error()));
  app.provider_store = provider_store->release();
  // Step 11: the settings store.
  auto settings_store = config::NewStore(app.data_dir);
  if (!settings_store) Fatal(Sprintf("[App] config store: %v", settings_store.error()));
  app.settings_store = settings_store->release();

  // Step 12, the template catalogue, comes with the Live session.
  // Step 13: the services and their wiring (wiring.h), then the legacy
  // output folders and the remembered folder access.
  const auto shell_env = platform::shell::EnvironmentFromProcess();
  auto services = BuildServices({app.data_dir, app.db, app.file_access.get(), app.provider_store,
                                 app.settings_store, shell_env});
  if (!services) Fatal(services.error().Message());
  app.services = services->release();
  pinLegacyOutputDirs(*app.settings_store);
  RestoreFileAccess(*app.file_access, *app.db, *app.settings_store);

  // Step 15: the interface files, scoped to their folder; media requests are
  // checked against the database's allow-list.
  auto assets = ScopeAssets(EmbeddedFrontendFiles(), "frontend/dist");
  if (!assets) Fatal(Sprintf("[App] scope frontend assets: %v", assets.error()));
  static DatabaseAllowlist allowlist(app.db);
  auto asset_handler = newAssetHandler(&allowlist, paths::Join(app.data_dir, "thumbs"), std::move(*assets),
                                       Thumbnailer{analysis::NormalizeThumbnailWidth, analysis::ThumbnailPath});

  // Step 16: the application (the single-instance lock was taken above).
  platform::shell::AppOptions shell_options;
  shell_options.name = "MarrowTide";
  shell_options.description = "AI-powered audio library manager";
  shell_options.assets = std::move(asset_handler);
  shell_options.environment = shell_env;
  shell_options.hooks = ShellHooks(*app.services);
  shell_options.preferred_port = platform::shell::StablePort(app.data_dir);
  auto shell = platform::shell::Application::Create(std::move(shell_options));
  if (!shell) ShellFailed(shell.error());
  app.shell = shell->release();
  filemanager::SetShell(
      [](const std::string& path, bool select) { return app.shell->OpenFileManager(path, select); });
  RegisterServices(app.shell->Calls(), *app.services);
  // Emitters and background resumes, once the application exists.
  AttachToShell(*app.services, app.shell);
  StartBackgroundResumes(*app.services);

  StartSignalWatcher([] {
    log::Line("[App] signal received, shutting down...");
    app.Release();
    _exit(0);
  });

  // Step 20: the main window; step 22: dropped files.
  if (auto r = app.shell->CreateMainWindow(MainWindowOptions()); !r) ShellFailed(r.error());
  app.shell->OnFilesDropped([wiring = DropWiringFor(*app.services)](const platform::shell::FileDrop& drop) {
    HandleDroppedFiles(
        drop, [](std::string_view name, std::string_view payload) { app.shell->Broadcast(name, payload); }, wiring);
  });

  // Step 23: the event loop, until the last window closes.
  if (auto r = app.shell->Run(); !r) ShellFailed(r.error());

  app.Release();
  app.log_file.Close();
  return 0;
}

}  // namespace mt::app
