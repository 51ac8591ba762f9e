// The emitter convention of the services that report progress: a callback
// taking an event name ("library:scan-progress") and exactly one payload
// value as JSON text ("" for the empty payload of completion events).
//
// A service starts with NoopEmitter and takes the start-up code's emitter
// through its SetEmitter, which keeps the current emitter when handed an
// empty one. Emitters may be called from any thread and concurrently, and
// never while the service holds one of its own locks.
#pragma once

#include <functional>
#include <string_view>

namespace mt::services {

using Emitter = std::function<void(std::string_view name, std::string_view payload_json)>;

inline Emitter NoopEmitter() {
  return [](std::string_view, std::string_view) {};
}

}  // namespace mt::services
