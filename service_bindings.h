// The bound-call tables: for each service, exactly the methods the page may
// call, under the service's name ("library", "player", "providers", "config",
// "services" for the update service). Setters that wire a service are never listed here.
#pragma once

#include "platform/shell/call_registry.h"
#include "services/config/service.h"
#include "services/library/service.h"
#include "services/player/service.h"
#include "services/providers/service.h"
#include "services/update_service.h"

namespace mt::app {

void BindLibrary(platform::shell::CallRegistry& calls, library::Service* svc);
void BindPlayer(platform::shell::CallRegistry& calls, player::Service* svc);
void BindProviders(platform::shell::CallRegistry& calls, providers::Service* svc);
void BindConfig(platform::shell::CallRegistry& calls, config::Service* svc);
void BindUpdater(platform::shell::CallRegistry& calls, services::UpdaterService* svc);

}  // namespace mt::app
