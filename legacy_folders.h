// Output folders carried over from the product's former name: while the new
// default folders do not exist, the settings keep pointing at the former
// product's folders in the music folder. Runs once during the service wiring,
// on the main thread, after the stores are open; never stops the start-up.
#pragma once

#include <string>

#include "services/config/store.h"

namespace mt::app {

// True when `path` exists and is a folder; any failure to look it up is false.
bool dirExists(const std::string& path);

// Points the speech folder at the former "Generated" folder's "Speech" when
// the speech setting is still the default, the former folder exists and the
// new "MarrowTide Generated" folder does not; logs what it pinned or why the
// save failed, nothing otherwise. Once pinned, later starts leave it alone.
//
// The download folder follows the same rule with the streaming-source
// store; it joins here when that store exists.
void pinLegacyOutputDirs(config::Store& settings);

}  // namespace mt::app
