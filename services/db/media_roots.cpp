// The media allow-list: which files the media endpoint may serve.
#include <climits>
#include <cstdlib>

#include "base/paths.h"
#include "services/db/db.h"

namespace mt::db {
namespace {

// The path with every link resolved, or the path itself when it cannot be
// resolved (a file that does not exist cannot be served anyway).
std::string Resolve(const std::string& cleaned) {
  char buf[PATH_MAX];
  if (::realpath(cleaned.c_str(), buf) == nullptr) return cleaned;
  return buf;
}

bool WithinRoot(const std::string& root, const std::string& path) {
  if (path == root) return true;
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  return root.back() == '/' || path[root.size()] == '/';
}

Result<bool> PathKnown(Conn& c, const char* table, const std::string& path) {
  auto stmt = c.Prepare(std::string("SELECT 1 FROM ") + table + " WHERE path = ? LIMIT 1");
  if (!stmt) return Fail(stmt.error());
  stmt->Bind(1, path);
  return stmt->Step();
}

}  // namespace

std::shared_ptr<const DB::Roots> DB::roots() {
  {
    std::shared_lock lock(rootsMu_);
    if (rootsValid_) return rootsCache_;
  }
  std::unique_lock lock(rootsMu_);
  if (rootsValid_) return rootsCache_;
  auto lease = reader();
  if (!lease) return std::make_shared<Roots>();
  auto stmt = (*lease)->Prepare("SELECT path FROM folders UNION SELECT path FROM track_folders");
  if (!stmt) return std::make_shared<Roots>();
  auto built = std::make_shared<Roots>();
  built->cleaned = extraRoots_;
  for (;;) {
    auto row = stmt->Step();
    if (!row) return std::make_shared<Roots>();  // a failed query keeps nothing
    if (!*row) break;
    if (stmt->IsNull(0)) continue;
    std::string p = paths::Clean(stmt->Text(0));
    bool dup = false;
    for (const auto& have : built->cleaned) dup = dup || have == p;
    if (!dup) built->cleaned.push_back(std::move(p));
  }
  for (const auto& r : built->cleaned) built->resolved.push_back(Resolve(r));
  rootsCache_ = built;
  rootsValid_ = true;
  return built;
}

std::vector<std::string> DB::watchedRoots() { return roots()->cleaned; }

void DB::invalidateRootsCache() {
  std::unique_lock lock(rootsMu_);
  rootsCache_.reset();
  rootsValid_ = false;
}

void DB::AddAllowedRoot(const std::string& folder) {
  if (folder.empty()) return;
  std::string cleaned = paths::Clean(folder);
  std::unique_lock lock(rootsMu_);
  for (const auto& r : extraRoots_) {
    if (r == cleaned) return;
  }
  extraRoots_.push_back(std::move(cleaned));
  rootsCache_.reset();
  rootsValid_ = false;
}

bool DB::IsAllowedPath(const std::string& path) {
  if (path.empty()) return false;
  const std::string cleaned = paths::Clean(path);
  const std::string resolved = Resolve(cleaned);
  auto list = roots();
  for (size_t i = 0; i < list->cleaned.size(); ++i) {
    // Decided on the resolved path: a link inside a root that points out of
    // it does not carry the root's permission with it.
    if (WithinRoot(list->resolved[i], resolved) || WithinRoot(list->cleaned[i], resolved)) return true;
  }
  auto lease = reader();
  if (!lease) return false;
  for (const std::string* p : {&cleaned, &resolved}) {
    for (const char* table : {"samples", "tracks"}) {
      auto known = PathKnown(**lease, table, *p);
      if (!known) return false;
      if (*known) return true;
    }
    if (resolved == cleaned) break;
  }
  return false;
}

}  // namespace mt::db
