// The one-time merge of the data folder of the product's former name into
// the data folder, run before anything opens either.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::services {

// Merges the legacy data folder into the data folder and returns one line
// per outcome, for the caller to log once the log file is open. Failures of
// single entries become lines; only resolving, creating or listing fails the
// whole merge.
Result<std::vector<std::string>> MigrateLegacyPaths();

// The same between two given folders (the tests' entry).
Result<std::vector<std::string>> MigrateLegacyDir(const std::string& legacy_dir, const std::string& data_dir);

}  // namespace mt::services
