// The per-user data folder in which all state of the program lives, and the
// folders the program used under its former name.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::services {

inline constexpr std::string_view kDataDirName = "MarrowTide";
inline constexpr std::string_view kLegacyDataDirName = "PebbleLoom";
inline constexpr std::string_view kDatabaseFile = "marrowtide.db";

// The user's configuration folder joined with "MarrowTide"; fails only when
// the configuration folder is unknown. Creates nothing.
Result<std::string> DataDir();
// The same for the former product name.
Result<std::string> LegacyDataDir();
// ~/Music/"PebbleLoom <suffix>"; empty when the home folder is unknown.
std::string LegacyMusicDir(std::string_view suffix);

// The update service asks this before offering an update; every supported
// Linux release qualifies.
bool hostMeetsMinimumOS(std::string_view minimum);

}  // namespace mt::services
