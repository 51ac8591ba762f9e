/*
 * Checks that every way of reaching the current schema gives the same result. A fresh file and
 * files built by the first N migration scripts are opened through Open, dumped with DumpSchema,
 * and compared, after Canonical, with the golden text read by Golden. ExpectHealthy then runs
 * SQLite's integrity and foreign key checks and the integrity check of each full-text table.
 * Further tests cover a migration that fails partway and the cascades, defaults, uniqueness rules
 * and triggers the schema sets up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "base/strings.h"
#include "services/db/migrations.h"
#include "services/db/test_support.h"

namespace mt::db {
namespace {

using testsupport::QueryInt;
using testsupport::QueryTexts;
using testsupport::RawConn;

// Normalizes SQL text so that spacing and an optional IF NOT EXISTS do not matter: "CREATE INDEX
// IF NOT EXISTS i ON t( a )" becomes "CREATE INDEX i ON t(a)".
std::string Collapse(std::string s) {
  s = std::regex_replace(s, std::regex(R"(\s+)"), " ");
  s = std::regex_replace(s, std::regex(R"(\( )"), "(");
  s = std::regex_replace(s, std::regex(R"( \))"), ")");
  s = strings::ReplaceAll(s, "IF NOT EXISTS ", "");
  return std::string(strings::TrimSpace(s));
}

// The schema as the golden file writes it, read back from SQLite itself.
std::vector<std::string> DumpSchema(Conn& c) {
  std::vector<std::string> out;
  // Virtual tables are dumped separately. The tables named with a virtual table's name plus an
  // underscore are skipped as its shadow tables.
  auto virtuals = QueryTexts(c, "SELECT name FROM sqlite_master WHERE type='table' AND sql LIKE 'CREATE VIRTUAL%'");
  auto is_shadow = [&](const std::string& name) {
    for (const auto& v : virtuals) {
      if (strings::HasPrefix(name, v + "_")) return true;
    }
    return false;
  };
  // Tables come in creation order, and each gives a "table" header and one indented line per
  // column.
  for (const auto& table : QueryTexts(c, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                         "'sqlite_%' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY rowid")) {
    if (is_shadow(table)) continue;
    out.push_back("table " + table);
    struct Col {
      std::string name, type, dflt;
      bool notnull;
      int pk;
    };
    std::vector<Col> cols;
    int pk_count = 0;
    {
      // table_xinfo also lists hidden columns. pk is the column's 1-based place in the primary
      // key, or 0 when it is outside the key.
      auto s = c.Prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?) ORDER BY cid");
      s->Bind(1, table);
      while (*s->Step()) {
        cols.push_back(Col{s->Text(0), s->Text(1), s->IsNull(3) ? "" : s->Text(3), s->Int(2) != 0,
                           static_cast<int>(s->Int(4))});
        if (s->Int(4) > 0) ++pk_count;
      }
    }
    std::map<std::string, std::string> fks;
    {
      auto s = c.Prepare("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)");
      s->Bind(1, table);
      while (*s->Step()) {
        std::string fk = " REFERENCES " + s->Text(1) + "(" + s->Text(2) + ")";
        // NO ACTION is the default and is left out, so only explicit actions such as CASCADE or
        // SET NULL appear.
        if (s->Text(3) != "NO ACTION") fk += " ON DELETE " + s->Text(3);
        fks[s->Text(0)] = fk;
      }
    }
    std::set<std::string> unique_cols;
    std::vector<std::string> unique_multi;
    {
      // Origin 'u' selects indexes that come from UNIQUE constraints. A single column is marked
      // inline, and several columns become a table-level UNIQUE line.
      auto s = c.Prepare("SELECT name FROM pragma_index_list(?) WHERE origin = 'u' ORDER BY name");
      s->Bind(1, table);
      while (*s->Step()) {
        auto cols_of = QueryTexts(c, "SELECT name FROM pragma_index_info('" + s->Text(0) + "') ORDER BY seqno");
        if (cols_of.size() == 1) {
          unique_cols.insert(cols_of[0]);
        } else {
          unique_multi.push_back("UNIQUE(" + strings::Join(cols_of, ", ") + ")");
        }
      }
    }
    std::vector<std::string> pk_multi(static_cast<size_t>(pk_count));
    for (const auto& col : cols) {
      std::string line = "  " + col.name + " " + col.type;
      // A one-column key is written inline. For a composite key each column goes into its pk slot,
      // so a key declared as (b, a) prints in that order whatever the column order.
      if (col.pk > 0 && pk_count == 1) line += " PRIMARY KEY";
      if (col.pk > 0 && pk_count > 1) pk_multi[static_cast<size_t>(col.pk - 1)] = col.name;
      if (col.notnull) line += " NOT NULL";
      if (unique_cols.contains(col.name)) line += " UNIQUE";
      if (!col.dflt.empty()) line += " DEFAULT " + col.dflt;
      if (fks.contains(col.name)) line += fks[col.name];
      out.push_back(line);
    }
    if (pk_count > 1) out.push_back("  PRIMARY KEY (" + strings::Join(pk_multi, ", ") + ")");
    for (const auto& u : unique_multi) out.push_back("  " + u);
  }
  // sql IS NOT NULL leaves out the indexes SQLite creates for constraints, which the column lines
  // already show.
  for (const auto& sql : QueryTexts(c, "SELECT sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid")) {
    std::string s = Collapse(sql);
    out.push_back("index " + s.substr(std::string("CREATE INDEX ").size()));
  }
  for (const auto& sql : QueryTexts(c, "SELECT sql FROM sqlite_master WHERE type='table' AND sql LIKE 'CREATE VIRTUAL%' ORDER BY rowid")) {
    out.push_back("virtual " + Collapse(sql).substr(std::string("CREATE VIRTUAL TABLE ").size()));
  }
  // Triggers reduce to name, timing and table. One that does not fit the pattern is kept whole
  // after "trigger ?".
  std::regex trig(R"(CREATE TRIGGER (\w+) (AFTER .*? ON \w+) BEGIN.*)");
  for (const auto& sql : QueryTexts(c, "SELECT sql FROM sqlite_master WHERE type='trigger' ORDER BY rowid")) {
    std::smatch m;
    std::string s = Collapse(sql);
    if (std::regex_match(s, m, trig)) {
      out.push_back("trigger " + m[1].str() + " " + m[2].str());
    } else {
      out.push_back("trigger ? " + s);
    }
  }
  return out;
}

std::vector<std::string> Golden() {
  // MT_DB_TESTDATA names the test data directory. Blank lines and lines starting with # are
  // skipped.
  std::ifstream in(std::string(MT_DB_TESTDATA) + "/schema_golden.txt");
  EXPECT_TRUE(in.good());
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    out.push_back(line);
  }
  return out;
}

// Sorted per kind so that the order of indexes and tables across scripts
// does not matter, while column order inside a table does.
std::vector<std::string> Canonical(const std::vector<std::string>& lines) {
  std::vector<std::string> blocks;
  // Indented lines join the block of the line before them, so a table and its columns sort as one
  // unit.
  for (const auto& l : lines) {
    if (strings::HasPrefix(l, "  ") && !blocks.empty()) {
      blocks.back() += "\n" + l;
    } else {
      blocks.push_back(l);
    }
  }
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

void ExpectHealthy(Conn& c) {
  // integrity_check gives the single row "ok" on a sound file, and foreign_key_check gives no rows
  // when every reference holds.
  EXPECT_EQ(QueryTexts(c, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_TRUE(QueryTexts(c, "PRAGMA foreign_key_check").empty());
  for (const char* fts : {"samples_fts", "tracks_fts", "midi_fts"}) {
    // The FTS5 'integrity-check' command fails when a full-text index does not match its content.
    auto r = c.Exec(std::string("INSERT INTO ") + fts + "(" + fts + ") VALUES('integrity-check')");
    EXPECT_TRUE(r.has_value()) << fts << ": " << (r ? "" : r.error().Message());
  }
}

// A file at `level`, built by the first `level` scripts, with a few rows
// in the tables that exist at that level.
void BuildAtLevel(const std::string& path, int level) {
  Conn c = RawConn(path);
  // Built in one go, without waiting for the disk: only the result counts.
  ASSERT_TRUE(c.Exec("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY").has_value());
  // Level 0 runs no script and leaves a file at user_version 0. user_version records the level, so
  // Open migrates on from there.
  auto scripts = Migrations();
  for (int i = 0; i < level; ++i) ASSERT_TRUE(c.Exec(scripts[static_cast<size_t>(i)]).has_value()) << i + 1;
  ASSERT_TRUE(c.Exec(Sprintf("PRAGMA user_version = %d", level)).has_value());
  // Seed rows go only into tables that exist at the level: folders and samples from 1, tracks from
  // 14, MIDI files from 16, and artwork_checked_at from 19.
  if (level >= 1) {
    ASSERT_TRUE(c.Exec("INSERT INTO folders(path, added_at) VALUES('/lib', 1);"
                       "INSERT INTO samples(path, folder_id, name, ext, size, mtime) "
                       "VALUES('/lib/Kicks/KICK_01.wav', 1, 'KICK_01.wav', '.wav', 10, 2);")
                    .has_value());
  }
  if (level >= 14) {
    ASSERT_TRUE(c.Exec("INSERT INTO track_folders(path, added_at) VALUES('/music', 1);"
                       "INSERT INTO tracks(path, folder_id, name, ext, size, mtime, artist) "
                       "VALUES('/music/Song.M4A', 1, 'Song.M4A', '.M4A', 10, 2, 'Band');")
                    .has_value());
  }
  if (level >= 19) {
    ASSERT_TRUE(c.Exec("UPDATE tracks SET artwork_checked_at = 5").has_value());
  }
  if (level >= 16) {
    ASSERT_TRUE(c.Exec("INSERT INTO midi_folders(path, added_at) VALUES('/midi', 1);"
                       "INSERT INTO midi_files(path, folder_id, name, ext, size, mtime, chord_prog) "
                       "VALUES('/midi/a.mid', 1, 'a.mid', '.mid', 10, 2, 'Am F C G');")
                    .has_value());
  }
}

TEST(Schema, FreshFileMatchesTheGoldenSchema) {
  testing::TempDir dir;
  auto db = testsupport::MustOpen(dir.Join("lib.db"));
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Close());
  Conn c = RawConn(dir.Join("lib.db"));
  // 23 is the version a freshly opened file must end at.
  EXPECT_EQ(QueryInt(c, "PRAGMA user_version"), 23);
  auto got = Canonical(DumpSchema(c));
  auto want = Canonical(Golden());
  EXPECT_EQ(got, want);
  ExpectHealthy(c);
}

TEST(Schema, EveryOlderLevelMigratesToTheSameSchema) {
  auto want = Canonical(Golden());
  // Each level below kSchemaVersion is migrated in its own file, and every result is compared with
  // the same golden schema.
  for (int level = 0; level < kSchemaVersion; ++level) {
    SCOPED_TRACE(Sprintf("level %d", level));
    testing::TempDir dir;
    std::string path = dir.Join("lib.db");
    BuildAtLevel(path, level);
    auto db = testsupport::MustOpen(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Close());
    Conn c = RawConn(path);
    EXPECT_EQ(QueryInt(c, "PRAGMA user_version"), 23);
    EXPECT_EQ(Canonical(DumpSchema(c)), want);
    ExpectHealthy(c);
    if (level >= 1) {
      // Rows older than the full-text table are found through it.
      EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM samples_fts WHERE samples_fts MATCH 'kick'"), 1);
    }
    if (level >= 14) {
      // The cover-art correction runs on every file that passes level 23.
      EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM tracks WHERE artwork_checked_at IS NULL"), 1);
      EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'band'"), 1);
    }
  }
}

TEST(Schema, AFailedStepKeepsTheLevelOfTheLastGoodStep) {
  testing::TempDir dir;
  std::string path = dir.Join("lib.db");
  BuildAtLevel(path, 12);
  {
    Conn c = RawConn(path);
    // A hand-added column named label makes migration 13 fail with a duplicate column error.
    ASSERT_TRUE(c.Exec("ALTER TABLE tags ADD COLUMN label TEXT").has_value());
  }
  auto db = Open(path);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().Message(), "migrate: apply migration 13: duplicate column name: label");
  Conn c = RawConn(path);
  // The failed step leaves user_version at 12, the last level applied.
  EXPECT_EQ(QueryInt(c, "PRAGMA user_version"), 12);
}

TEST(Schema, CascadesAndTriggersFollowTheRows) {
  testing::TempDir dir;
  auto db = testsupport::MustOpen(dir.Join("lib.db"));
  ASSERT_TRUE(db);
  auto lease = db->writer();
  ASSERT_TRUE(lease);
  Conn& c = **lease;
  // One row in each linked table, so each delete below shows what follows from it: a cascade, SET
  // NULL, or nothing.
  ASSERT_TRUE(c.Exec(R"sql(
    INSERT INTO folders(id, path, added_at) VALUES(1, '/lib', 1);
    INSERT INTO samples(id, path, folder_id, name, ext, size, mtime) VALUES(1, '/lib/kick.wav', 1, 'kick.wav', '.wav', 1, 1);
    INSERT INTO tags(id, name, tgroup) VALUES(1, 'drums', NULL), (2, 'kick', NULL);
    UPDATE tags SET parent_id = 1 WHERE id = 2;
    INSERT INTO sample_tags(sample_id, tag_id) VALUES(1, 1), (1, 2);
    INSERT INTO sample_path_segments VALUES(1, 0, 'Kicks', 'Kicks');
    INSERT INTO waveforms(sample_id, cache_hash, buckets, sample_rate, frames, duration, min_blob, max_blob, created_at)
      VALUES(1, 'h', 1, 44100, 1, 1, x'', x'', 1);
    INSERT INTO kits(id, name, format, layout, pad_count, tempo, copy_samples, created_at, updated_at)
      VALUES(1, 'k', 'ableton', 'grid', 16, 120, 0, 1, 1);
    INSERT INTO kit_pads VALUES(1, 0, 1, '/lib/kick.wav', 'kick');
    INSERT INTO track_folders(id, path, added_at) VALUES(1, '/music', 1);
    INSERT INTO tracks(id, path, folder_id, name, ext, size, mtime) VALUES(1, '/music/a.mp3', 1, 'a.mp3', '.mp3', 1, 1);
    INSERT INTO playlists(id, name, created_at, updated_at) VALUES(1, 'set', 1, 1);
    INSERT INTO playlist_chapters(id, playlist_id, name, position) VALUES(1, 1, 'intro', 0);
    INSERT INTO playlist_items VALUES(1, 1, 1, 0, 1, NULL);
    INSERT INTO playlist_node_positions VALUES(1, 1, 0, 0);
    INSERT INTO source_playlists(id, source, external_id, name, kind, playlist_id) VALUES(1, 'spotify', 'x', 'p', 'playlist', 1);
    INSERT INTO source_tracks(id, source, external_id, artist, title, url, updated_at, track_id) VALUES(1, 'spotify', 't', 'a', 't', 'u', 1, 1);
    INSERT INTO source_playlist_items VALUES(1, 1, 0);
  )sql").has_value());
  // A new source track starts as pending with no attempts, by column defaults.
  EXPECT_EQ(QueryInt(c, "SELECT status = 'pending' AND attempts = 0 FROM source_tracks"), 1);
  // A tag with the same name and no group twice is allowed; within a group not.
  EXPECT_TRUE(c.Exec("INSERT INTO tags(name, tgroup) VALUES('kick', NULL)").has_value());
  ASSERT_TRUE(c.Exec("INSERT INTO tags(name, tgroup) VALUES('snare', 'drums')").has_value());
  EXPECT_FALSE(c.Exec("INSERT INTO tags(name, tgroup) VALUES('snare', 'drums')").has_value());

  // Removing a chapter keeps its items but sets their chapter_id to NULL.
  ASSERT_TRUE(c.Exec("DELETE FROM playlist_chapters WHERE id = 1").has_value());
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM playlist_items WHERE chapter_id IS NULL"), 1);
  // Removing parent tag 1 leaves child tag 2 without a parent and drops only tag 1's sample link.
  ASSERT_TRUE(c.Exec("DELETE FROM tags WHERE id = 1").has_value());
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM tags WHERE id = 2 AND parent_id IS NULL"), 1);
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM sample_tags"), 1);
  // Deleting the folder cascades to its samples and to their tag links, segments and waveforms,
  // and the full-text row goes too.
  ASSERT_TRUE(c.Exec("DELETE FROM folders").has_value());
  for (const char* t : {"samples", "sample_tags", "sample_path_segments", "waveforms"}) {
    EXPECT_EQ(QueryInt(c, std::string("SELECT count(*) FROM ") + t), 0) << t;
  }
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM samples_fts WHERE samples_fts MATCH 'kick'"), 0);
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM kit_pads"), 1);  // pads keep their sample's name
  // Deleting the track removes its playlist items, while the node positions and the source track's
  // track_id stay.
  ASSERT_TRUE(c.Exec("DELETE FROM tracks").has_value());
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM playlist_items"), 0);
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM playlist_node_positions"), 1);
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM source_tracks WHERE track_id = 1"), 1);
  // A removed playlist leaves source_playlists.playlist_id NULL.
  ASSERT_TRUE(c.Exec("DELETE FROM playlists").has_value());
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM source_playlists WHERE playlist_id IS NULL"), 1);
  // Source playlist items go with their source track.
  ASSERT_TRUE(c.Exec("DELETE FROM source_tracks").has_value());
  EXPECT_EQ(QueryInt(c, "SELECT count(*) FROM source_playlist_items"), 0);
  ExpectHealthy(c);
}

}  // namespace
}  // namespace mt::db
