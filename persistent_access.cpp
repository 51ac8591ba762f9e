#include "persistent_access.h"

#include "base/log.h"

namespace mt::app {

Result<std::vector<std::string>> persistentFileAccessPaths(db::DB& db, const config::Store& settings) {
  std::vector<std::string> paths;
  auto folders = db.ListFolders();
  if (!folders) return Fail(Wrap("list sample folders", folders.error()));
  for (const auto& f : **folders) paths.push_back(f.Path);
  // Track folders ("list track folders: %w"), MIDI folders ("list MIDI
  // folders: %w") and saved kits' outputs ("list kit outputs: %w") come here.
  if (!settings.Snapshot().SpeechOutputDir.empty()) paths.push_back(settings.ResolveSpeechOutputDir());
  // The stored download folder, then the Live templates' folders ("list
  // saved Live templates: %w"), come here.
  return paths;
}

void RestoreFileAccess(fileaccess::Manager& manager, db::DB& db, const config::Store& settings) {
  auto paths = persistentFileAccessPaths(db, settings);
  std::vector<Error> errors;
  if (paths) {
    errors = manager.Restore(*paths);
  } else {
    log::Printf("[FileAccess] enumerate persistent paths: %v; preserving all bookmarks", paths.error());
    errors = manager.RestoreAll();
  }
  for (const auto& e : errors) log::Printf("[FileAccess] %v", e);
}

}  // namespace mt::app
