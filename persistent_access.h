// Remembered folder access that must survive a restart: the folders of the
// libraries and the output folders the user chose. Collected once during
// the service wiring; the file-access manager drops every other grant.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"
#include "services/config/store.h"
#include "services/db/db.h"
#include "services/fileaccess/access.h"

namespace mt::app {

// In this order: every sample folder ("list sample folders: %w"); the
// speech folder when the user stored one. The track, MIDI and saved-kit
// folders, the download folder and the Live templates' folders join at
// their places with their services. The first failure is returned alone;
// duplicates are kept.
Result<std::vector<std::string>> persistentFileAccessPaths(db::DB& db, const config::Store& settings);

// Restores the collected grants, or all of them when the collection failed,
// logging each error; never stops the start-up.
void RestoreFileAccess(fileaccess::Manager& manager, db::DB& db, const config::Store& settings);

}  // namespace mt::app
