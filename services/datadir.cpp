/*
 * Builds folder paths by joining fixed names onto the user's configuration or home folder, without
 * creating or checking anything; a failure to find the configuration folder is passed on as the
 * error.
 */
#include "services/datadir.h"

#include "base/paths.h"

namespace mt::services {

Result<std::string> DataDir() {
  auto config = paths::UserConfigDir();
  if (!config) return Fail(config.error());
  return paths::Join(*config, kDataDirName);
}

Result<std::string> LegacyDataDir() {
  auto config = paths::UserConfigDir();
  if (!config) return Fail(config.error());
  return paths::Join(*config, kLegacyDataDirName);
}

std::string LegacyMusicDir(std::string_view suffix) {
  auto home = paths::HomeDir();
  if (!home) return "";
  return paths::Join(*home, "Music", std::string("PebbleLoom ") + std::string(suffix));
}

bool hostMeetsMinimumOS(std::string_view) { return true; }

}  // namespace mt::services
