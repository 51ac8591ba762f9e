// The tag tree seeded from the built-in sample taxonomy, and tags of older
// versions folded into it.
#include "services/ai/taxonomy.h"
#include "services/db/db.h"

namespace mt::db {
namespace {

// Writes a taxonomy dimension's terms depth-first. dim must point at the current dimension before
// term is called. Each term's id is read back before its children are written, so they can name it
// as their parent.
struct Seeder {
  Stmt upsert;
  Stmt read;
  const ai::TaxonomyDimension* dim = nullptr;

  Result<void> term(const ai::TaxonomyTerm& t, std::optional<int64_t> parent) {
    upsert.Bind(1, t.Name).Bind(2, dim->Name).BindNullable(3, dim->Color).Bind(4, dim->Kind);
    // A term without a label is stored with its name as the label.
    upsert.Bind(5, parent).Bind(6, t.Label.empty() ? t.Name : t.Label);
    if (auto r = upsert.Exec(); !r) return r;
    // The id is read back by name and group because the upsert may have updated an existing row
    // instead of inserting one.
    read.Bind(1, t.Name).Bind(2, dim->Name);
    auto row = read.Step();
    if (!row) return Fail(row.error());
    if (!*row) return Fail(Error(kNoRows));
    const int64_t id = read.Int(0);
    // The recursive calls reuse the read statement, so it is reset and unbound before them.
    read.Reset();
    read.ClearBindings();
    for (const auto& c : t.Children) {
      if (auto r = term(c, id); !r) return r;
    }
    return {};
  }
};

// Moves every assignment of tag `from` onto tag `to` (keeping the higher
// confidence where the sample carries both), then deletes `from`.
Result<void> repoint(Conn& c, int64_t from, int64_t to) {
  // The caller's transaction covers all three statements. On a conflict, the target's existing
  // link keeps its source: a target link of 'auto' at 0.5 and a moved 'manual' link at 0.9 give
  // 'auto' at 0.9.
  auto copy = c.Prepare(
      "INSERT INTO sample_tags(sample_id, tag_id, confidence, source) "
      "SELECT sample_id, ?, confidence, source FROM sample_tags WHERE tag_id = ? "
      "ON CONFLICT(sample_id, tag_id) DO UPDATE SET confidence = MAX(sample_tags.confidence, excluded.confidence)");
  if (!copy) return Fail(copy.error());
  copy->Bind(1, to).Bind(2, from);
  if (auto r = copy->Exec(); !r) return r;
  for (const char* sql : {"DELETE FROM sample_tags WHERE tag_id = ?", "DELETE FROM tags WHERE id = ?"}) {
    auto st = c.Prepare(sql);
    if (!st) return Fail(st.error());
    st->Bind(1, from);
    if (auto r = st->Exec(); !r) return r;
  }
  return {};
}

// The id of the tag (name, group), if any.
Result<std::optional<int64_t>> findTag(Conn& c, const std::string& name, std::string_view group) {
  // tgroup = ? never matches a NULL group.
  auto st = c.Prepare("SELECT id FROM tags WHERE name = ? AND tgroup = ?");
  if (!st) return Fail(st.error());
  st->Bind(1, name).Bind(2, group);
  auto row = st->Step();
  if (!row) return Fail(row.error());
  if (!*row) return std::optional<int64_t>();
  return std::optional<int64_t>(st->Int(0));
}

}  // namespace

Result<void> DB::SeedAutoTagTree() {
  auto lease = writer();
  if (!lease) return Fail(lease.error());
  auto tx = Tx::Begin(**lease);
  if (!tx) return Fail(tx.error());
  {
    Seeder s;
    // New rows get source 'auto'. An existing row keeps its source, takes the new colour, parent
    // and label only when they are not NULL, and always takes the new kind. Top terms bind a NULL
    // parent, so a parent set by the user survives.
    auto up = tx->conn().Prepare(
        "INSERT INTO tags(name, tgroup, source, color, kind, parent_id, label) VALUES(?, ?, 'auto', ?, ?, ?, ?) "
        "ON CONFLICT(name, tgroup) DO UPDATE SET color = COALESCE(excluded.color, tags.color), "
        "parent_id = COALESCE(excluded.parent_id, tags.parent_id), label = COALESCE(excluded.label, tags.label), "
        "kind = excluded.kind");
    if (!up) return Fail(up.error());
    auto rd = tx->conn().Prepare("SELECT id FROM tags WHERE name = ? AND tgroup IS ?");
    if (!rd) return Fail(rd.error());
    s.upsert = std::move(*up);
    s.read = std::move(*rd);
    for (const auto& dim : ai::tagTaxonomy()) {
      s.dim = &dim;
      for (const auto& t : dim.Terms) {
        if (auto r = s.term(t, std::nullopt); !r) return r;
      }
    }
  }
  // Any early return drops the Tx uncommitted, so a failed seed leaves no partial tree.
  return tx->Commit();
}

Result<int> DB::MigrateLegacyTags() {
  struct Legacy {
    int64_t id;
    std::string name;
  };
  std::vector<Legacy> legacy;
  {
    // Legacy tags (group NULL, '' or 'ai') are collected on a reader lease, which is released
    // before the writer is taken.
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare("SELECT id, name FROM tags WHERE tgroup IS NULL OR tgroup = '' OR tgroup = 'ai'");
    if (!st) return Fail(st.error());
    for (;;) {
      auto row = st->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      legacy.push_back({st->Int(0), st->Text(1)});
    }
  }
  // With nothing to fold, returns 0 without taking the writer.
  if (legacy.empty()) return 0;

  int count = 0;
  {
    auto lease = writer();
    if (!lease) return Fail(lease.error());
    auto tx = Tx::Begin(**lease);
    if (!tx) return Fail(tx.error());
    Conn& c = tx->conn();
    for (const auto& t : legacy) {
      if (auto term = ai::Canonical(t.name)) {
        auto target = findTag(c, term->Name, term->Dimension);
        if (!target) return Fail(target.error());
        // A canonical term that has not been seeded, or that is this very tag, is skipped and not
        // counted.
        if (!*target || **target == t.id) continue;
        if (auto r = repoint(c, t.id, **target); !r) return Fail(r.error());
      } else {
        auto target = findTag(c, t.name, ai::kDescriptiveGroup);
        if (!target) return Fail(target.error());
        // A descriptive tag with the same name absorbs this one. Otherwise this tag itself moves
        // into the descriptive group as a user tag.
        if (*target && **target != t.id) {
          if (auto r = repoint(c, t.id, **target); !r) return Fail(r.error());
        } else {
          auto st = c.Prepare("UPDATE tags SET tgroup = ?, kind = 'user' WHERE id = ?");
          if (!st) return Fail(st.error());
          st->Bind(1, ai::kDescriptiveGroup).Bind(2, t.id);
          if (auto r = st->Exec(); !r) return Fail(r.error());
        }
      }
      ++count;
    }
    if (auto r = tx->Commit(); !r) return Fail(r.error());
  }
  // repoint deletes tag ids, so cached ids could point at removed tags; the whole cache is
  // dropped.
  std::lock_guard lock(tagIDMu);
  tagIDCache.clear();
  return count;
}

}  // namespace mt::db
