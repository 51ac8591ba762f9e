/*
 * Moves each top-level entry of the legacy data folder into the data folder with rename. Entries
 * starting with the legacy database name get the current database name instead, and anything
 * already present in the data folder is never overwritten. Outcomes are returned as message lines
 * rather than logged. MigrateLegacyPaths only resolves the two folders and hands them to
 * MigrateLegacyDir.
 */
#include "services/migrate.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "base/paths.h"
#include "base/textfmt.h"
#include "services/datadir.h"

namespace mt::services {
namespace {

// Prefix match, so companion files follow the database too: "pebbleloom.db-wal" becomes
// kDatabaseFile plus "-wal".
constexpr std::string_view kLegacyDatabasePrefix = "pebbleloom.db";

Result<std::vector<std::string>> ListNames(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return Fail(PathError("open", dir, errno));
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  // Sorted so entries move in a stable name order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

Result<std::vector<std::string>> MigrateLegacyDir(const std::string& legacy_dir, const std::string& data_dir) {
  std::vector<std::string> messages;
  // Nothing is created in this case, not even the data folder.
  if (legacy_dir == data_dir || !files::IsDir(legacy_dir)) return messages;

  std::string db_path = paths::Join(data_dir, kDatabaseFile);
  auto db_size = files::FileSize(db_path);
  // Only a non-empty database file blocks the merge; a missing file (FileSize fails) or an empty
  // one lets it go ahead.
  if (db_size && *db_size > 0) {
    messages.push_back(Sprintf("legacy data dir %s left in place: %s is already in use", legacy_dir, db_path));
    return messages;
  }

  if (auto r = files::MkdirAll(data_dir, 0755); !r) return Fail(r.error());
  auto names = ListNames(legacy_dir);
  if (!names) return Fail(names.error());

  int moved = 0, left = 0;
  for (const auto& name : *names) {
    std::string dest_name = name;
    if (name.starts_with(kLegacyDatabasePrefix)) {
      dest_name = std::string(kDatabaseFile) + name.substr(kLegacyDatabasePrefix.size());
    }
    std::string from = paths::Join(legacy_dir, name);
    std::string to = paths::Join(data_dir, dest_name);
    // Lexists counts even a dangling link at the destination as taken.
    if (files::Lexists(to)) {
      ++left;
      continue;
    }
    // A folder such as "logs" moves whole; a rename that fails, for instance across file systems,
    // becomes a message and the loop continues.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      Error cause = Error(Sprintf("rename %s %s: %s", from, to, ErrnoText(errno)));
      messages.push_back(Sprintf("could not migrate %s: %v", from, cause));
      continue;
    }
    ++moved;
  }
  if (moved > 0) {
    messages.push_back(Sprintf("migrated %d item(s) from legacy data dir %s to %s", moved, legacy_dir, data_dir));
  }
  if (left > 0) {
    messages.push_back(Sprintf("left %d item(s) in %s (destination already existed)", left, legacy_dir));
  }
  // rmdir succeeds only on an empty folder, so the legacy folder remains whenever any entry was
  // left or failed.
  if (::rmdir(legacy_dir.c_str()) == 0) messages.push_back("removed empty legacy data dir " + legacy_dir);
  return messages;
}

Result<std::vector<std::string>> MigrateLegacyPaths() {
  auto data_dir = DataDir();
  if (!data_dir) return Fail(data_dir.error());
  auto legacy_dir = LegacyDataDir();
  if (!legacy_dir) return Fail(legacy_dir.error());
  return MigrateLegacyDir(*legacy_dir, *data_dir);
}

}  // namespace mt::services
