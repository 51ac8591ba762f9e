#include "wiring.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "service_bindings.h"

namespace mt::app {
namespace {
platform::shell::DialogOptions DialogFor(const library::DialogRequest& r) {
  platform::shell::DialogOptions d;
  d.title = r.title;
  d.start_dir = r.start_dir;
  d.can_create_folders = r.can_create_folders;
  d.resolve_aliases = r.resolve_aliases;
  return d;
}
}  // namespace

services::UpdaterOptions UpdaterOptionsFor(const platform::shell::Environment& env) {
  auto options = services::DefaultUpdaterOptions();
  if (env.test) {
    const char* url = std::getenv("MARROWTIDE_TEST_UPDATE_MANIFEST_URL");
    if (url && *url) options.manifest_url = url;
  }
  return options;
}

Result<std::unique_ptr<Services>> BuildServices(Collaborators with) {
  auto s = std::make_unique<Services>();
  s->with = std::move(with);
  const Collaborators& c = s->with;
  s->taggers = std::make_unique<TaggerFactory>(*c.provider_store);

  // Row 1: the sample library, with a tagger of its own.
  s->library = library::NewService(c.db, c.access);
  s->library_tagger = s->taggers->NewTagger();
  s->library->SetTagger(s->library_tagger.get());
  s->library->SetConfig(c.settings_store);

  // Row 2: the player. Its spectrogram images are served to the page, so
  // their folder is a media root.
  s->player = player::NewService(c.db);
  const std::string spectrograms = paths::Join(c.data_dir, "spectrograms");
  s->player->SetSpectrogramCacheDir(spectrograms);
  if (c.db != nullptr) c.db->AddAllowedRoot(spectrograms);

  // Rows 3-10 (track library, set builder, kit generation, pattern service,
  // MIDI library, bridge client, Live session, speech) and rows 11-12 (the
  // streaming-source store, fatal as "[App] sources store: %v", and its
  // service) come here.

  // Row 13: the legacy output folders are pinned by the start-up code
  // (pinLegacyOutputDirs), which owns the stores. Row 14: remembered folder
  // access is restored by the start-up code once the folder lists exist.

  // Row 15: the provider-key service. Its artwork-key hook becomes the track
  // library's RefreshMissingArtwork once that library exists.
  s->providers = providers::NewService(c.provider_store, std::function<void()>());
  // Row 16: the settings service.
  s->config = config::NewService(c.settings_store, c.access);
  // The update service, registered last.
  s->updater = std::make_unique<services::UpdaterService>(UpdaterOptionsFor(c.shell_env));
  return s;
}

std::vector<platform::shell::ServiceHooks> ShellHooks(Services& s) {
  auto* updater = s.updater.get();
  platform::shell::ServiceHooks hooks;
  hooks.startup = [updater] { (void)updater->ServiceStartup(); };
  hooks.shutdown = [updater] { (void)updater->ServiceShutdown(); };
  return {std::move(hooks)};
}

void RegisterServices(platform::shell::CallRegistry& calls, Services& s) {
  BindLibrary(calls, s.library.get());
  BindPlayer(calls, s.player.get());
  // track library, set builder, kit generation, pattern service, MIDI
  // library, speech, streaming sources: with their services.
  BindProviders(calls, s.providers.get());
  BindConfig(calls, s.config.get());
  // Live session: with its service.
  BindUpdater(calls, s.updater.get());
}

services::Emitter ShellEmitter(platform::shell::Application* shell) {
  return [shell](std::string_view name, std::string_view payload_json) { shell->Broadcast(name, payload_json); };
}

void AttachToShell(Services& s, platform::shell::Application* shell) {
  // Emitters, in this order: sample library, then, as they arrive, track
  // library, MIDI library, speech, streaming sources, Live session, set
  // builder, kit generation; each gets its own ShellEmitter(shell).
  s.library->SetEmitter(ShellEmitter(shell));
  s.library->SetDialogs(library::Dialogs{
      [shell](const library::DialogRequest& r) { return shell->PickFolder(DialogFor(r)); },
      [shell](const library::DialogRequest& r) { return shell->PickFolders(DialogFor(r)); },
      [shell](const library::DialogRequest& r) { return shell->PickFile(DialogFor(r)); },
      [shell](std::string_view text) { return shell->SetClipboardText(text); }});
  // Drag-out: the window's arm and disarm hooks and the drag images' folder.
  s.library->SetDragArmer([shell](const std::vector<std::string>& paths, const std::string& image) {
    if (auto r = shell->ArmDragOut(paths, image); !r) log::Debugf("arm drag-out: %v", r.error());
  });
  s.library->SetDragDisarmer([shell] {
    if (auto r = shell->DisarmDragOut(); !r) log::Debugf("disarm drag-out: %v", r.error());
  });
  s.library->SetThumbnailCacheDir(paths::Join(s.with.data_dir, "dragthumbs"));
  s.updater->SetBroadcast([shell](const std::string& name, const std::string& payload) {
    shell->Broadcast(name, payload);
  });
  s.config->SetFolderPicker([shell](const config::FolderPickerOptions& o) {
    platform::shell::DialogOptions d;
    d.title = o.title;
    d.start_dir = o.start_dir;
    d.can_create_folders = o.can_create_folders;
    d.resolve_aliases = o.resolve_aliases;
    return shell->PickFolder(d);
  });
}

void StartBackgroundResumes(Services& s) {
  // Each on a detached thread of its own; then, as they arrive, the track
  // and MIDI libraries' ResumePending and the streaming sources' resume.
  std::thread([lib = s.library.get()] { lib->ResumePending(); }).detach();
}

DropWiring DropWiringFor(Services& s) {
  DropWiring w;
  config::Store* settings = s.with.settings_store;
  w.stored_mode = [settings] { return settings->ResolveLibraryMode(); };
  library::Service* lib = s.library.get();
  w.import_samples = [lib](const std::vector<std::string>& paths) { return lib->ImportPaths(paths); };
  // import_tracks, import_midi: the libraries' ImportTracks and
  // ImportMidiPaths, as they arrive.
  return w;
}

}  // namespace mt::app
