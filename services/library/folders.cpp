// Pickers, reveal and clipboard, and the stored sample folders.
#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/db/samples.h"
#include "services/filemanager/reveal.h"
#include "services/library/service.h"
#include "services/library/walk.h"

namespace mt::library {
namespace {

// Each picker opens in the home directory when one is found; otherwise start_dir keeps its
// default. Aliases are never resolved.
DialogRequest request(std::string_view title) {
  DialogRequest r;
  r.title = std::string(title);
  if (auto home = paths::HomeDir()) r.start_dir = *home;
  r.can_create_folders = true;
  r.resolve_aliases = false;
  return r;
}

}  // namespace

Result<std::string> Service::PickFolder() {
  // The callback is copied under the shared lock and then called after the lock is released, so
  // mu_ is not held while the dialog stays open.
  std::function<Result<std::string>(const DialogRequest&)> pick;
  {
    std::shared_lock lock(mu_);
    pick = dialogs_.pick_folder;
  }
  if (!pick) return Fail(std::string(kShellNotInitialised));
  auto chosen = pick(request("Add sample folder"));
  if (!chosen) return Fail(Errorf("open dialog: %w", chosen.error()));
  // Only a non-empty choice is remembered. If the access guard fails to store it, the pick fails
  // even though the user chose a folder.
  if (access_ != nullptr && !chosen->empty()) {
    if (auto r = access_->Remember({*chosen}); !r) return Fail(r.error());
  }
  log::Printf("[Library] PickFolder selected: %q", *chosen);
  return chosen;
}

Result<std::vector<std::string>> Service::PickFolders() {
  std::function<Result<std::vector<std::string>>(const DialogRequest&)> pick;
  {
    std::shared_lock lock(mu_);
    pick = dialogs_.pick_folders;
  }
  if (!pick) return Fail(std::string(kShellNotInitialised));
  auto chosen = pick(request("Add sample folders"));
  if (!chosen) return Fail(Errorf("open dialog: %w", chosen.error()));
  if (access_ != nullptr && !chosen->empty()) {
    if (auto r = access_->Remember(*chosen); !r) return Fail(r.error());
  }
  log::Printf("[Library] PickFolders selected %d folder(s): %v", static_cast<int64_t>(chosen->size()), *chosen);
  return chosen;
}

Result<std::string> Service::PickFile() {
  std::function<Result<std::string>(const DialogRequest&)> pick;
  {
    std::shared_lock lock(mu_);
    pick = dialogs_.pick_file;
  }
  if (!pick) return Fail(std::string(kShellNotInitialised));
  // Unlike the folder pickers, the chosen file is not remembered with the access guard.
  auto chosen = pick(request("Find similar to file"));
  if (!chosen) return Fail(Errorf("open dialog: %w", chosen.error()));
  return chosen;
}

Result<void> Service::RevealInFinder(const std::string& path) {
  if (path.empty()) return Fail("empty path");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    // A missing path, or a path through something that is not a directory, gets a plain message;
    // any other stat error keeps its errno.
    if (err == ENOENT || err == ENOTDIR) return Fail(Sprintf("file not found (it may have been moved or deleted): %s", path));
    return Fail(Errorf("stat file: %w", PathError("stat", path, err)));
  }
  // An absolute path: a name beginning with "-" can never be read as an
  // option by the file manager.
  auto abs = paths::Abs(path);
  if (!abs) return Fail(Errorf("stat file: %w", abs.error()));
  return filemanager::Reveal(*abs, true);
}

Result<void> Service::CopyPath(const std::string& path) {
  if (path.empty()) return Fail("empty path");
  std::function<Result<void>(std::string_view)> set;
  {
    std::shared_lock lock(mu_);
    set = dialogs_.set_clipboard;
  }
  if (!set) return Fail(std::string(kShellNotInitialised));
  if (!set(path)) return Fail("failed to write to clipboard");
  return {};
}

Result<int64_t> Service::AddFolder(const std::string& path) {
  if (path.empty()) return Fail("empty path");
  // With an access guard, only paths it allows are added. The check runs before the database is
  // looked at, so a refused path is never stored.
  if (access_ != nullptr && !access_->Allows(path)) return Fail(std::string(kFolderNotPicked));
  if (store_ == nullptr) return Fail("no library database");
  // Stored cleaned, so that the walk's paths below it match byte for byte.
  const std::string cleaned = paths::Clean(path);
  auto id = store_->UpsertFolder(cleaned);
  if (!id) return Fail(id.error());
  // A scan of this one folder is started, and the id is returned without waiting for the scan.
  startScan({{*id, cleaned}});
  return *id;
}

Result<std::vector<int64_t>> Service::ImportPaths(const std::vector<std::string>& received) {
  log::Printf("[Library] ImportPaths: %d path(s) received: %v", static_cast<int64_t>(received.size()), received);
  if (access_ != nullptr) {
    // Every received path is remembered before filtering, including the empty, missing and
    // non-audio ones that are skipped below.
    if (auto r = access_->RememberDropped(received); !r) return Fail(r.error());
  }
  // The std::set merges duplicates and keeps the paths sorted. A folder dropped together with a
  // file inside it gives one entry, and the returned ids follow sorted path order, not drop order.
  std::set<std::string> folders;
  for (const auto& p : received) {
    if (p.empty()) {
      log::Line("[Library] ImportPaths: skipping empty path");
      continue;
    }
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      log::Printf("[Library] ImportPaths: skipping unreadable/nonexistent path %q: %v", p, PathError("stat", p, errno));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      log::Printf("[Library] ImportPaths: directory %q", p);
      folders.insert(paths::Clean(p));
    } else if (IsAudioPath(p)) {
      log::Printf("[Library] ImportPaths: audio file %q -> parent dir", p);
      // A dropped audio file adds its parent directory. For example drop/Loop.WAV adds drop, the
      // same entry as dropping drop itself.
      folders.insert(paths::Dir(p));
    } else {
      log::Printf("[Library] ImportPaths: skipping non-audio file %q", p);
    }
  }
  if (folders.empty()) {
    log::Printf("[Library] ImportPaths: %s", kNoImportableFolders);
    return Fail(std::string(kNoImportableFolders));
  }
  std::vector<std::string> list(folders.begin(), folders.end());
  log::Printf("[Library] ImportPaths: importing %d folder(s): %v", static_cast<int64_t>(list.size()), list);
  // This check comes after filtering, so with no database a drop containing nothing importable
  // still reports kNoImportableFolders.
  if (store_ == nullptr) return Fail("no library database");
  std::vector<int64_t> ids;
  FolderSet set;
  for (const auto& f : list) {
    auto id = store_->UpsertFolder(f);
    // A failed upsert returns at once: folders stored before it stay stored, and no scan starts.
    if (!id) return Fail(id.error());
    ids.push_back(*id);
    set[*id] = f;
  }
  startScan(std::move(set));
  return ids;
}

Result<std::vector<db::Folder>> Service::ListFolders() {
  if (store_ == nullptr) return Fail("no library database");
  auto list = store_->ListFolders();
  if (!list) return Fail(list.error());
  return **list;
}

Result<void> Service::RemoveFolder(int64_t folder_id) {
  if (store_ == nullptr) return Fail("no library database");
  return store_->RemoveFolder(folder_id);
}

Result<void> Service::SetFolderColor(int64_t folder_id, const std::string& color) {
  if (store_ == nullptr) return Fail("no library database");
  return store_->SetFolderColor(folder_id, color);
}

// Every stored folder goes into a single scan; an empty folder list still calls startScan with an
// empty set.
Result<void> Service::RescanAll() {
  auto list = ListFolders();
  if (!list) return Fail(list.error());
  FolderSet set;
  for (const auto& f : *list) set[f.ID] = f.Path;
  startScan(std::move(set));
  return {};
}

Result<void> Service::RescanFolder(int64_t folder_id) {
  auto list = ListFolders();
  if (!list) return Fail(list.error());
  for (const auto& f : *list) {
    // Found by a linear search through the full list from ListFolders.
    if (f.ID == folder_id) {
      startScan({{f.ID, f.Path}});
      return {};
    }
  }
  return Fail(Sprintf("folder %d not found", folder_id));
}

}  // namespace mt::library
