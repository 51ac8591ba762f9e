/*
 * Tests the track and MIDI path lookups on a fresh database in a temporary directory. Fill inserts
 * rows with ids 1..n in one transaction, reusing one prepared insert. The tests check ordering,
 * repeats, unknown ids, lists longer than the bound-variable limit, and failure after Close.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/db/test_support.h"

namespace mt::db {
namespace {

class TrackAndMidiPaths : public ::testing::Test {
 protected:
  void SetUp() override { db = testsupport::MustOpen(tmp.Join("library.db")); }
  void Exec(const std::string& sql) {
    auto lease = db->writer();
    ASSERT_TRUE(lease);
    ASSERT_TRUE((*lease)->Exec(sql)) << sql;
  }
  // `n` rows in `table` with ids 1..n and paths "/<table>/<id>".
  void Fill(const std::string& table, int n) {
    auto lease = db->writer();
    ASSERT_TRUE(lease);
    // All rows of one fill commit together rather than one commit per row.
    ASSERT_TRUE((*lease)->Exec("BEGIN"));
    auto st = (*lease)->Prepare("INSERT INTO " + table +
                                " (id, path, name, ext, size, mtime) VALUES (?, ?, 'n', '.x', 1, 1)");
    ASSERT_TRUE(st);
    for (int i = 1; i <= n; ++i) {
      st->Bind(1, i).Bind(2, "/" + table + "/" + std::to_string(i));
      ASSERT_TRUE(st->Exec());
      // Reset lets the same statement run again with the next bindings.
      st->Reset();
    }
    ASSERT_TRUE((*lease)->Exec("COMMIT"));
  }

  mt::testing::TempDir tmp{"mt-db-paths"};
  std::unique_ptr<DB> db;
};

TEST_F(TrackAndMidiPaths, InTheOrderOfTheIdsWithRepeatsAndUnknownIdsSkipped) {
  Fill("tracks", 3);
  Fill("midi_files", 3);
  // 99 has no row and is skipped; the second 3 yields its path again.
  const std::vector<int64_t> ids = {3, 1, 99, 3};
  EXPECT_EQ(db->TrackPathsByIDs(ids).value(),
            (std::vector<std::string>{"/tracks/3", "/tracks/1", "/tracks/3"}));
  EXPECT_EQ(db->MidiPathsByIDs(ids).value(),
            (std::vector<std::string>{"/midi_files/3", "/midi_files/1", "/midi_files/3"}));
  EXPECT_TRUE(db->TrackPathsByIDs({}).value().empty());
}

TEST_F(TrackAndMidiPaths, ListsBeyondTheBoundValueLimitAreSplit) {
  // Ten ids over the bind limit force at least two chunks. Descending ids show that the output
  // follows the input order, not the row order.
  const int n = kMaxVariables + 10;
  Fill("tracks", n);
  std::vector<int64_t> ids;
  for (int i = n; i >= 1; --i) ids.push_back(i);
  auto paths = db->TrackPathsByIDs(ids);
  ASSERT_TRUE(paths) << paths.error().Message();
  ASSERT_EQ(paths->size(), size_t(n));
  EXPECT_EQ(paths->front(), "/tracks/" + std::to_string(n));
  EXPECT_EQ(paths->back(), "/tracks/1");
}

TEST_F(TrackAndMidiPaths, AClosedHandleFails) {
  ASSERT_TRUE(db->Close());
  const std::vector<int64_t> ids = {1};
  // After Close no reader lease can be had, so the lookup returns an error.
  EXPECT_FALSE(db->MidiPathsByIDs(ids));
}

}  // namespace
}  // namespace mt::db
