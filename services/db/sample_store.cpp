// Sample folders and sample records: the write side of the sample store.
#include <ctime>

#include "services/db/db.h"

namespace mt::db {
namespace {

// Seconds since the Unix epoch from the C clock, used as a new folder's added_at.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Rewrites one sample's segment rows with prepared statements.
Result<void> writePathSegmentsStmt(Stmt& del, Stmt& ins, int64_t sample_id, const std::string& rel_path) {
  // Old rows go first, so a path that now has fewer names keeps no deeper rows, and an empty path
  // leaves the sample with none. Each name then gets its depth and the path up to it:
  // "Packs/Drums/Kicks" yields (0, Packs, Packs), (1, Drums, Packs/Drums) and (2, Kicks,
  // Packs/Drums/Kicks).
  del.Bind(1, sample_id);
  if (auto r = del.Exec(); !r) return r;
  auto names = SplitRelPath(rel_path);
  std::string subpath;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) subpath += '/';
    subpath += names[i];
    ins.Bind(1, sample_id).Bind(2, static_cast<int64_t>(i)).Bind(3, names[i]).Bind(4, subpath);
    if (auto r = ins.Exec(); !r) return r;
  }
  return {};
}

// The same on a transaction's connection, preparing the insert only when
// there is a name to insert.
Result<void> writePathSegmentsTx(Conn& c, int64_t sample_id, const std::string& rel_path) {
  // Statements are prepared on each call here, unlike writePathSegmentsStmt, which reuses the
  // caller's. The first failing step returns its error and no later row is written.
  auto del = c.Prepare("DELETE FROM sample_path_segments WHERE sample_id = ?");
  if (!del) return Fail(del.error());
  del->Bind(1, sample_id);
  if (auto r = del->Exec(); !r) return r;
  auto names = SplitRelPath(rel_path);
  if (names.empty()) return {};
  auto ins = c.Prepare("INSERT INTO sample_path_segments(sample_id, depth, segment, subpath) VALUES(?, ?, ?, ?)");
  if (!ins) return Fail(ins.error());
  std::string subpath;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) subpath += '/';
    subpath += names[i];
    ins->Bind(1, sample_id).Bind(2, static_cast<int64_t>(i)).Bind(3, names[i]).Bind(4, subpath);
    if (auto r = ins->Exec(); !r) return r;
  }
  return {};
}

// One statement on the writer, with its binds.
template <class F>
Result<void> WriteOne(DB& db, const char* sql, F&& bind) {
  // Takes the writer lease, prepares, lets the caller bind, and runs once. An update that matches
  // no row still succeeds.
  auto lease = db.writer();
  if (!lease) return Fail(lease.error());
  auto stmt = (*lease)->Prepare(sql);
  if (!stmt) return Fail(stmt.error());
  bind(*stmt);
  return stmt->Exec();
}

Result<std::vector<Folder>> listFolders(DB& db) {
  auto lease = db.reader();
  if (!lease) return Fail(lease.error());
  // The LEFT JOIN keeps folders without samples: their count is 0, COALESCE turns their NULL sum
  // into 0, and a NULL color reads as an empty text. Rows come in path order, so "/empty" precedes
  // "/lib".
  auto stmt = (*lease)->Prepare(
      "SELECT f.id, f.path, f.added_at, COALESCE(f.color,''), COUNT(s.id), COALESCE(SUM(s.size), 0) "
      "FROM folders f LEFT JOIN samples s ON s.folder_id = f.id GROUP BY f.id ORDER BY f.path");
  if (!stmt) return Fail(stmt.error());
  std::vector<Folder> out;
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Fail(row.error());
    // Step gives an error, a row, or false once the result is used up.
    if (!*row) break;
    Folder f;
    f.ID = stmt->Int(0);
    f.Path = stmt->Text(1);
    f.AddedAt = stmt->Int(2);
    f.Color = stmt->Text(3);
    f.SampleCount = stmt->Int(4);
    f.SizeBytes = stmt->Int(5);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

Result<int64_t> DB::UpsertFolder(const std::string& path) {
  // The lambda lets invalidateRootsCache run after every attempt, successful or not, while its
  // result is returned unchanged.
  Result<int64_t> id = [&]() -> Result<int64_t> {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    // On a known path the no-op update still lets RETURNING give the existing id. Only path is
    // set, so added_at keeps its first value.
    auto stmt = (*lease)->Prepare(
        "INSERT INTO folders(path, added_at) VALUES(?, ?) ON CONFLICT(path) DO UPDATE SET path=excluded.path "
        "RETURNING id");
    if (!stmt) return Fail(stmt.error());
    stmt->Bind(1, path).Bind(2, Now());
    auto row = stmt->Step();
    if (!row) return Fail(row.error());
    // A result without a row becomes an error instead of reading column 0 of nothing.
    if (!*row) return Fail(Error("sql: no rows in result set"));
    int64_t v = stmt->Int(0);
    // A second step takes the statement past its single row.
    if (auto done = stmt->Step(); !done) return Fail(done.error());
    return v;
  }();
  invalidateRootsCache();
  return id;
}

Result<std::shared_ptr<const std::vector<Folder>>> DB::ListFolders() {
  // Goes through rcache under the key "listFolders", with listFolders as the builder of the value.
  return rcache().Get<std::vector<Folder>>("listFolders", [this] { return listFolders(*this); });
}

Result<void> DB::SetFolderColor(int64_t folder_id, const std::string& color) {
  // BindNullable stores an empty color as NULL, which listFolders reads back as an empty text.
  return WriteOne(*this, "UPDATE folders SET color = ? WHERE id = ?",
                  [&](Stmt& s) { s.BindNullable(1, color).Bind(2, folder_id); });
}

Result<void> DB::RemoveFolder(int64_t folder_id) {
  // The result is held until invalidateRootsCache and markEmbeddingsDirty have run, so both run
  // even when the delete fails. The folder's samples, their tag links and their path segments go
  // with it through the schema's cascades.
  auto r = WriteOne(*this, "DELETE FROM folders WHERE id = ?", [&](Stmt& s) { s.Bind(1, folder_id); });
  invalidateRootsCache();
  markEmbeddingsDirty();
  return r;
}

Result<std::map<std::string, ExistingSample>> DB::ExistingSamples(int64_t folder_id) {
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto stmt = (*lease)->Prepare("SELECT id, path, size, mtime FROM samples WHERE folder_id = ?");
  if (!stmt) return Fail(stmt.error());
  stmt->Bind(1, folder_id);
  std::map<std::string, ExistingSample> out;
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    // Keyed by full path, so a rescan can look each file up and compare its size and mtime.
    out[stmt->Text(1)] = ExistingSample{stmt->Int(0), stmt->Int(2), stmt->Int(3)};
  }
  return out;
}

Result<void> DB::UpsertSample(Sample& s) { return UpsertSamples(std::span<Sample>(&s, 1)); }

Result<void> DB::UpsertSamples(std::span<Sample> samples) {
  // An empty batch returns before any lease or transaction is taken.
  if (samples.empty()) return {};
  // The IDs as given, put back if the batch fails.
  std::vector<int64_t> before;
  before.reserve(samples.size());
  for (const auto& s : samples) before.push_back(s.ID);
  // The whole batch is written in one transaction on the writer, with the three statements
  // prepared once and rebound for each sample.
  auto r = [&]() -> Result<void> {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    Conn& c = **lease;
    auto tx = Tx::Begin(c);
    if (!tx) return Fail(tx.error());
    // An existing path is updated in place, so its id, its tag links and the columns not named
    // here (bpm, favorite, memo) stay. analyzed_at and ai_tagged_at are cleared only when the hash
    // changes. IS NOT counts a stored NULL as different from any new hash, so a change from NULL
    // to "h1" clears them too.
    auto up = c.Prepare(
        "INSERT INTO samples(path, folder_id, name, ext, size, mtime, hash, rel_path) VALUES(?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(path) DO UPDATE SET folder_id = excluded.folder_id, name = excluded.name, ext = excluded.ext, "
        "size = excluded.size, mtime = excluded.mtime, hash = excluded.hash, rel_path = excluded.rel_path, "
        "analyzed_at = CASE WHEN samples.hash IS NOT excluded.hash THEN NULL ELSE samples.analyzed_at END, "
        "ai_tagged_at = CASE WHEN samples.hash IS NOT excluded.hash THEN NULL ELSE samples.ai_tagged_at END "
        "RETURNING id");
    if (!up) return Fail(up.error());
    auto del = c.Prepare("DELETE FROM sample_path_segments WHERE sample_id = ?");
    if (!del) return Fail(del.error());
    auto ins = c.Prepare("INSERT INTO sample_path_segments(sample_id, depth, segment, subpath) VALUES(?, ?, ?, ?)");
    if (!ins) return Fail(ins.error());
    for (Sample& s : samples) {
      up->Bind(1, s.Path)
          .Bind(2, s.FolderID)
          .Bind(3, s.Name)
          .Bind(4, s.Ext)
          .Bind(5, s.Size)
          .Bind(6, s.MTime)
          .Bind(7, s.Hash)
          .BindNullable(8, s.RelPath);
      // The id is read from the RETURNING row and written into the caller's sample, since the
      // segment rows need it.
      auto row = up->Step();
      if (!row) return Fail(row.error());
      if (!*row) return Fail(Error("sql: no rows in result set"));
      s.ID = up->Int(0);
      if (auto done = up->Exec(); !done) return done;
      if (auto w = writePathSegmentsStmt(*del, *ins, s.ID, s.RelPath); !w) return w;
    }
    // Commit is the last step; any earlier return leaves the batch uncommitted.
    return tx->Commit();
  }();
  if (!r) {
    // Nothing of the batch landed, and SQLite gives those row ids out
    // again: ids kept from the failed batch would name other rows.
    for (size_t i = 0; i < samples.size(); ++i) samples[i].ID = before[i];
  }
  return r;
}

Result<void> DB::DeleteSamples(std::span<const int64_t> ids) {
  if (ids.empty()) return {};
  // One transaction holds all the deletes. An id without a row deletes nothing and is no error.
  auto r = [&]() -> Result<void> {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    Conn& c = **lease;
    auto tx = Tx::Begin(c);
    if (!tx) return Fail(tx.error());
    auto del = c.Prepare("DELETE FROM samples WHERE id = ?");
    if (!del) return Fail(del.error());
    for (int64_t id : ids) {
      del->Bind(1, id);
      if (auto e = del->Exec(); !e) return e;
    }
    return tx->Commit();
  }();
  // embRemove runs only after a successful commit.
  if (r) embRemove(ids);
  return r;
}

Result<int> DB::BackfillPathSegments() {
  struct Entry {
    int64_t id;
    std::string rel;
  };
  // Rows are collected on the reader first. The block ends that lease before the writer is taken.
  std::vector<Entry> todo;
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto stmt = (*lease)->Prepare(
        "SELECT s.id, s.path, COALESCE(f.path, '') FROM samples s LEFT JOIN folders f ON f.id = s.folder_id "
        "WHERE s.rel_path IS NULL");
    if (!stmt) return Fail(stmt.error());
    for (;;) {
      auto row = stmt->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      // For a sample whose folder row is gone, COALESCE gives an empty folder path and
      // relDirFromPaths returns an empty text. For example, folder "/lib" and file
      // "/lib/A/B/deep.wav" give "A/B".
      todo.push_back(Entry{stmt->Int(0), relDirFromPaths(stmt->Text(2), stmt->Text(1))});
    }
  }
  // With nothing to backfill, 0 is returned without taking the writer.
  if (todo.empty()) return 0;
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  Conn& c = **lease;
  auto tx = Tx::Begin(c);
  if (!tx) return Fail(tx.error());
  {
    auto up = c.Prepare("UPDATE samples SET rel_path = ? WHERE id = ?");
    if (!up) return Fail(up.error());
    for (const Entry& e : todo) {
      // Plain text, even when empty, so that the row is not picked again.
      up->Bind(1, e.rel).Bind(2, e.id);
      if (auto r = up->Exec(); !r) return Fail(r.error());
      // Segments are rewritten on the same transaction. An error in either step returns before
      // Commit.
      if (auto r = writePathSegmentsTx(c, e.id, e.rel); !r) return Fail(r.error());
    }
  }
  if (auto r = tx->Commit(); !r) return Fail(r.error());
  // Each row counted now holds a non-NULL rel_path, so a second run finds none and returns 0.
  return static_cast<int>(todo.size());
}

Result<int64_t> DB::CountSamples() {
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  return (*lease)->QueryInt("SELECT COUNT(*) FROM samples");
}

Result<void> DB::SetFavorite(int64_t sample_id, bool favorite) {
  // The flag is stored as 0 or 1.
  return WriteOne(*this, "UPDATE samples SET favorite = ? WHERE id = ?",
                  [&](Stmt& s) { s.Bind(1, int64_t{favorite ? 1 : 0}).Bind(2, sample_id); });
}

Result<void> DB::SetMemo(int64_t sample_id, const std::string& memo) {
  // An empty memo is stored as NULL.
  return WriteOne(*this, "UPDATE samples SET memo = ? WHERE id = ?",
                  [&](Stmt& s) { s.BindNullable(1, memo).Bind(2, sample_id); });
}

Result<void> DB::SetSampleMetadata(int64_t sample_id, const SampleMetadata& m) {
  // All eight fields are written on each call, so a field left empty in m clears the stored value
  // to NULL.
  return WriteOne(*this,
                  "UPDATE samples SET artist=?, album=?, title=?, track=?, year=?, comment=?, genre=?, label=? "
                  "WHERE id = ?",
                  [&](Stmt& s) {
                    s.BindNullable(1, m.Artist)
                        .BindNullable(2, m.Album)
                        .BindNullable(3, m.Title)
                        .BindNullable(4, m.Track)
                        .BindNullable(5, m.Year)
                        .BindNullable(6, m.Comment)
                        .BindNullable(7, m.Genre)
                        .BindNullable(8, m.Label)
                        .Bind(9, sample_id);
                  });
}

}  // namespace mt::db
