// Single tag writes: creating tags, assigning and removing them, colours,
// nesting and the tagging stamp.
#include <ctime>

#include "services/db/db.h"

namespace mt::db {
namespace {

// An empty source is stored as "manual", so tag and sample-tag rows written here never carry an
// empty source.
std::string orManual(const std::string& source) { return source.empty() ? "manual" : source; }

// The id of one row, or kNoRows.
Result<int64_t> oneID(Stmt& st) {
  // Only the first row is read and later rows are ignored, which lets MoveTag use this to read a
  // COUNT(*). A failed step passes its error on, and no row at all gives kNoRows.
  auto row = st.Step();
  if (!row) return Fail(row.error());
  if (!*row) return Fail(Error(kNoRows));
  return st.Int(0);
}

Result<int64_t> tagIDByNameGroup(Conn& c, const std::string& name, const std::string& group) {
  // IS matches text the way = does, and it also treats two NULLs as equal.
  auto st = c.Prepare("SELECT id FROM tags WHERE name = ? AND tgroup IS ?");
  if (!st) return Fail(st.error());
  st->Bind(1, name).Bind(2, group);
  return oneID(*st);
}

// Takes the writer lease, prepares `sql`, lets `bind` fill the placeholders and runs the
// statement. The lease lives until the function returns, so the statement runs while it is held.
template <class F>
Result<void> writeOne(DB& db, const char* sql, F&& bind) {
  auto lease = db.writer();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(sql);
  if (!st) return Fail(st.error());
  bind(*st);
  return st->Exec();
}

}  // namespace

Result<int64_t> lookupOrCreateTag(Conn& c, const std::string& name, const std::string& group,
                                  const std::string& source) {
  // On a (name, tgroup) conflict nothing changes, including the stored source, so the id is read
  // back below whether the row is new or old.
  auto ins = c.Prepare("INSERT INTO tags(name, tgroup, source) VALUES(?, ?, ?) ON CONFLICT(name, tgroup) DO NOTHING");
  if (!ins) return Fail(ins.error());
  ins->Bind(1, name).Bind(2, group).Bind(3, orManual(source));
  if (auto r = ins->Exec(); !r) return Fail(r.error());
  // If the exact (name, group) read fails for any reason, including kNoRows, its error is dropped
  // and the first tag with that name in any group is returned instead.
  if (auto id = tagIDByNameGroup(c, name, group)) return id;
  auto any = c.Prepare("SELECT id FROM tags WHERE name = ?");
  if (!any) return Fail(any.error());
  any->Bind(1, name);
  return oneID(*any);
}

// The insert and the read-back both run on the one writer connection held by this lease.
Result<int64_t> DB::UpsertTag(const std::string& name, const std::string& group, const std::string& source) {
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  return lookupOrCreateTag(**lease, name, group, source);
}

Result<void> DB::TagSample(int64_t sample_id, int64_t tag_id, double confidence, const std::string& source) {
  // Tagging the same pair again overwrites confidence and source instead of failing. For example,
  // an 'ai' row tagged again with an empty source becomes 'manual'.
  return writeOne(*this,
                  "INSERT INTO sample_tags(sample_id, tag_id, confidence, source) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(sample_id, tag_id) DO UPDATE SET confidence = excluded.confidence, "
                  "source = excluded.source",
                  [&](Stmt& st) { st.Bind(1, sample_id).Bind(2, tag_id).Bind(3, confidence).Bind(4, orManual(source)); });
}

Result<void> DB::TagSampleByName(int64_t sample_id, const std::string& name, const std::string& group,
                                 double confidence, const std::string& source) {
  // The same source is used to create the tag (only if it is new) and to link it to the sample.
  auto id = UpsertTag(name, group, source);
  if (!id) return Fail(id.error());
  return TagSample(sample_id, *id, confidence, source);
}

Result<void> DB::UntagSample(int64_t sample_id, int64_t tag_id) {
  return writeOne(*this, "DELETE FROM sample_tags WHERE sample_id = ? AND tag_id = ?",
                  [&](Stmt& st) { st.Bind(1, sample_id).Bind(2, tag_id); });
}

Result<void> DB::ClearAITags(int64_t sample_id) {
  // Removes only links whose source is exactly 'ai'. Manual and other sources stay.
  return writeOne(*this, "DELETE FROM sample_tags WHERE sample_id = ? AND source = 'ai'",
                  [&](Stmt& st) { st.Bind(1, sample_id); });
}

Result<int64_t> DB::CreateTag(const std::string& name, const std::string& group, const std::string& source,
                              const std::string& color, const std::string& kind, std::optional<int64_t> parent_id) {
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  // On a conflict, COALESCE keeps the stored colour and parent when the new value is NULL. Kind is
  // always overwritten, and source is left as it was.
  auto st = (*lease)->Prepare(
      "INSERT INTO tags(name, tgroup, source, color, kind, parent_id) VALUES(?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(name, tgroup) DO UPDATE SET color = COALESCE(excluded.color, tags.color), "
      "kind = excluded.kind, parent_id = COALESCE(excluded.parent_id, tags.parent_id)");
  if (!st) return Fail(st.error());
  st->Bind(1, name).Bind(2, group).Bind(3, orManual(source)).BindNullable(4, color);
  // An empty kind is stored as "user".
  st->Bind(5, kind.empty() ? std::string("user") : kind).Bind(6, parent_id);
  if (auto r = st->Exec(); !r) return Fail(r.error());
  // The id is read back because the upsert may have updated an existing row rather than inserted
  // one.
  return tagIDByNameGroup(**lease, name, group);
}

Result<void> DB::SetTagColor(int64_t tag_id, const std::string& color) {
  return writeOne(*this, "UPDATE tags SET color = ? WHERE id = ?",
                  [&](Stmt& st) { st.BindNullable(1, color).Bind(2, tag_id); });
}

Result<void> DB::MoveTag(int64_t tag_id, std::optional<int64_t> parent_id) {
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  // Moving to no parent skips the check, since becoming a root cannot close a loop.
  if (parent_id) {
    // The parent's chain of ancestors (UNION ends the walk on a loop that
    // is already stored) must not hold the tag.
    auto up = (*lease)->Prepare(
        "WITH RECURSIVE up(id) AS (SELECT ? UNION SELECT t.parent_id FROM tags t JOIN up ON t.id = up.id "
        "WHERE t.parent_id IS NOT NULL) SELECT COUNT(*) FROM up WHERE id = ?");
    if (!up) return Fail(up.error());
    up->Bind(1, *parent_id).Bind(2, tag_id);
    // Example: tag 5 sits under 3, which sits under 1. MoveTag(1, 5) walks up from 5 and gets 5,
    // 3, 1; one of those is 1, so the count is 1 and the move fails with kTagCycle. MoveTag(5, 5)
    // also fails because the walk starts at the parent itself.
    auto n = oneID(*up);
    if (!n) return Fail(n.error());
    if (*n > 0) return Fail(Error(kTagCycle));
  }
  // The check and this update both run on the same lease.
  auto st = (*lease)->Prepare("UPDATE tags SET parent_id = ? WHERE id = ?");
  if (!st) return Fail(st.error());
  st->Bind(1, parent_id).Bind(2, tag_id);
  return st->Exec();
}

Result<void> DB::MarkAITagged(int64_t sample_id) {
  // Seconds since the epoch, read from the system clock.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  return writeOne(*this, "UPDATE samples SET ai_tagged_at = ? WHERE id = ?",
                  [&](Stmt& st) { st.Bind(1, now).Bind(2, sample_id); });
}

}  // namespace mt::db
