// Interrupt and termination signals are taken by one watcher thread, never by
// an asynchronous handler: the start-up code blocks them before any thread
// exists, so every thread inherits the mask.
#pragma once

#include <functional>

namespace mt::app {

// Blocks SIGINT and SIGTERM in the calling thread (and so in every thread it
// starts later) and ignores SIGPIPE. Call first in main.
void BlockTerminationSignals();

// Starts the watcher: on the first SIGINT or SIGTERM it calls `on_signal`
// on its own thread. The callback ends the process.
void StartSignalWatcher(std::function<void()> on_signal);

}  // namespace mt::app
