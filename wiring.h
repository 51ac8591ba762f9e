// The service wiring of the start-up sequence: every service built as a
// plain object over its collaborators, completed with setters, registered
// with the window shell in a fixed order, bound to the shell's event
// broadcast, and the background resumes started.
//
// Order of building (each row's setters run before the next row):
//    1 sample library       2 player              3 track library
//    4 set builder          5 kit generation      6 pattern service
//    7 MIDI library         8 bridge client       9 Live session
//   10 speech              11 streaming-source store (fatal on failure)
//   12 streaming sources   13 legacy output folders
//   14 remembered folder access
//   15 provider-key service 16 settings service
// and last the update service. Registration follows the same order, with
// the update service last. A row whose service does not exist yet has no
// entry; its issue adds it at its place.
//
// Everything here is built once, on the main thread, before the event loop,
// and lives until the process ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "drop_handler.h"
#include "platform/shell/application.h"
#include "services/config/service.h"
#include "services/config/store.h"
#include "services/db/db.h"
#include "services/emitter.h"
#include "services/fileaccess/access.h"
#include "services/library/service.h"
#include "services/player/service.h"
#include "services/providers/service.h"
#include "services/providers/store.h"
#include "services/update_service.h"
#include "tagger_keys.h"

namespace mt::app {

// What the start-up sequence opened before the services.
struct Collaborators {
  std::string data_dir;
  db::DB* db = nullptr;
  fileaccess::Access* access = nullptr;
  providers::Store* provider_store = nullptr;
  config::Store* settings_store = nullptr;
  platform::shell::Environment shell_env;
};

// The services of the program, owned by the start-up code.
struct Services {
  Collaborators with;
  // One tagger per consuming service, all over the one provider-key store.
  std::unique_ptr<TaggerFactory> taggers;
  std::unique_ptr<ai::Tagger> library_tagger;
  std::unique_ptr<library::Service> library;      // row 1
  std::unique_ptr<player::Service> player;        // row 2
  std::unique_ptr<providers::Service> providers;  // row 15
  std::unique_ptr<config::Service> config;        // row 16
  std::unique_ptr<services::UpdaterService> updater;
};

// The update service's options: the build's manifest address. Only in the
// scripted test shell, MARROWTIDE_TEST_UPDATE_MANIFEST_URL may name another
// (a loopback fake); a normal run never reads it.
services::UpdaterOptions UpdaterOptionsFor(const platform::shell::Environment& env);

// Rows 1 to 16. The error is the fatal line's text of a store that could
// not be opened.
Result<std::unique_ptr<Services>> BuildServices(Collaborators with);

// The start and stop hooks the shell runs around its event loop (the update
// service's).
std::vector<platform::shell::ServiceHooks> ShellHooks(Services& s);

// The bound-call tables, in the registration order.
void RegisterServices(platform::shell::CallRegistry& calls, Services& s);

// An emitter that broadcasts each event through the shell: the name as
// given, the payload as the event's data.
services::Emitter ShellEmitter(platform::shell::Application* shell);

// Once the application exists: the emitters of the emitting services, the
// update service's broadcast and the settings service's folder picker.
void AttachToShell(Services& s, platform::shell::Application* shell);

// Each library's pending work, each on a thread of its own, none waiting
// for the others.
void StartBackgroundResumes(Services& s);

// What the drop handler reaches: the settings' library mode and the
// importers of the libraries that exist.
DropWiring DropWiringFor(Services& s);

}  // namespace mt::app
