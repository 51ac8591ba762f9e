/*
 * Tests the write side of the sample store against a real database file in a temporary directory.
 * Before each test, the SampleStore fixture opens the file and upserts the folder "/lib". Segments
 * reads a sample's path segment rows back as "depth:segment:subpath" texts, in depth order. Exec
 * runs raw SQL on the writer to set up states the public methods cannot reach, such as timestamps,
 * tag links or a refusing trigger. The tests without the fixture check the pure path helpers and
 * the JSON form of Sample.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "services/db/db.h"
#include "services/db/test_support.h"

namespace mt::db {
namespace {

using testsupport::MustOpen;
using testsupport::NewSample;
using testsupport::QueryInt;
using testsupport::ReaderInt;

class SampleStore : public ::testing::Test {
 protected:
  void SetUp() override {
    db = MustOpen(dir.Join("lib.db"));
    ASSERT_TRUE(db);
    folder = db->UpsertFolder("/lib").value();
  }
  std::vector<std::string> Segments(int64_t id) {
    auto lease = db->reader();
    return testsupport::QueryTexts(
        **lease, "SELECT depth || ':' || segment || ':' || subpath FROM sample_path_segments WHERE sample_id = " +
                     std::to_string(id) + " ORDER BY depth");
  }
  Result<void> Exec(const std::string& sql) { return (*db->writer())->Exec(sql); }

  testing::TempDir dir;
  std::unique_ptr<DB> db;
  int64_t folder = 0;
};

// added_at is forced to 5, so a second upsert that reset it would show. The same path must give
// back the fixture's id, and a new path must give another id.
TEST_F(SampleStore, UpsertFolderKeepsIdAndFirstAddedAt) {
  ASSERT_TRUE(Exec("UPDATE folders SET added_at = 5"));
  EXPECT_EQ(db->UpsertFolder("/lib").value(), folder);
  EXPECT_EQ(ReaderInt(*db, "SELECT added_at FROM folders"), 5);
  EXPECT_NE(db->UpsertFolder("/other").value(), folder);
}

TEST_F(SampleStore, ListFoldersCountsSamplesAndSizes) {
  std::vector<Sample> batch = {NewSample(folder, "/lib/a.wav"), NewSample(folder, "/lib/b.wav")};
  ASSERT_TRUE(db->UpsertSamples(batch));
  int64_t empty = db->UpsertFolder("/empty").value();
  // Setting and then clearing a color stores NULL, so both folders count as uncolored.
  ASSERT_TRUE(db->SetFolderColor(empty, "red"));
  ASSERT_TRUE(db->SetFolderColor(empty, ""));
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM folders WHERE color IS NULL"), 2);
  // "/empty" sorts before "/lib", and the two samples of "/lib" sum to 200 bytes.
  auto list = db->ListFolders().value();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Path, "/empty");
  EXPECT_EQ((*list)[0].SampleCount, 0);
  EXPECT_EQ((*list)[0].SizeBytes, 0);
  EXPECT_EQ((*list)[1].SampleCount, 2);
  EXPECT_EQ((*list)[1].SizeBytes, 200);
  json::Writer w;
  // The JSON leaves out the empty color and the unset BirthAt.
  w.Value((*list)[0]);
  EXPECT_EQ(w.Take(), R"({"id":)" + std::to_string(empty) + R"(,"path":"/empty","addedAt":)" +
                          std::to_string((*list)[0].AddedAt) + R"(,"sizeBytes":0,"sampleCount":0})");
}

TEST_F(SampleStore, UpsertResetsPendingStateOnlyWhenTheHashChanges) {
  Sample s = NewSample(folder, "/lib/a.wav", "h1", "Drums");
  ASSERT_TRUE(db->UpsertSample(s));
  const int64_t id = s.ID;
  ASSERT_GT(id, 0);
  // Timestamps, bpm, favorite, memo and a tag link are set by hand, so the next upserts show which
  // of them survive.
  ASSERT_TRUE(Exec("UPDATE samples SET analyzed_at = 7, ai_tagged_at = 8, bpm = 120, favorite = 1, memo = 'm'"));
  ASSERT_TRUE(Exec("INSERT INTO tags(id, name) VALUES(1, 'kick'); INSERT INTO sample_tags(sample_id, tag_id) VALUES(" +
                   std::to_string(id) + ", 1)"));

  // With the same hash and a new size, the size is updated while the timestamps 7 and 8 (sum 15)
  // stay.
  Sample same = NewSample(folder, "/lib/a.wav", "h1", "Drums");
  same.Size = 999;
  ASSERT_TRUE(db->UpsertSample(same));
  EXPECT_EQ(same.ID, id);
  EXPECT_EQ(ReaderInt(*db, "SELECT analyzed_at + ai_tagged_at FROM samples"), 15);
  EXPECT_EQ(ReaderInt(*db, "SELECT size FROM samples"), 999);

  // A new hash clears only the two timestamps; bpm, favorite, memo and the tag link stay as they
  // were.
  Sample changed = NewSample(folder, "/lib/a.wav", "h2", "Drums");
  ASSERT_TRUE(db->UpsertSample(changed));
  EXPECT_EQ(changed.ID, id);
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples WHERE analyzed_at IS NULL AND ai_tagged_at IS NULL AND "
                           "bpm = 120 AND favorite = 1 AND memo = 'm'"),
            1);
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM sample_tags"), 1);  // an update, never a replace

  // A stored NULL hash differs from any new hash.
  ASSERT_TRUE(Exec("UPDATE samples SET hash = NULL, analyzed_at = 1, ai_tagged_at = 1"));
  ASSERT_TRUE(db->UpsertSample(changed));
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples WHERE analyzed_at IS NULL AND ai_tagged_at IS NULL"), 1);
}

TEST_F(SampleStore, SegmentsFollowTheRelativePath) {
  // Three names give three rows with growing subpaths, and shortening the path to one name leaves
  // one row.
  Sample s = NewSample(folder, "/lib/Packs/Drums/Kicks/k.wav", "h", "Packs/Drums/Kicks");
  ASSERT_TRUE(db->UpsertSample(s));
  EXPECT_EQ(Segments(s.ID),
            (std::vector<std::string>{"0:Packs:Packs", "1:Drums:Packs/Drums", "2:Kicks:Packs/Drums/Kicks"}));
  s.RelPath = "Packs";
  ASSERT_TRUE(db->UpsertSample(s));
  EXPECT_EQ(Segments(s.ID), std::vector<std::string>{"0:Packs:Packs"});
  // Raw texts are cleaned before the subpaths are built.
  s.RelPath = "/A//./B/";
  ASSERT_TRUE(db->UpsertSample(s));
  EXPECT_EQ(Segments(s.ID), (std::vector<std::string>{"0:A:A", "1:B:A/B"}));
}

TEST_F(SampleStore, AFailedBatchLandsNothingAndClearsItsIds) {
  Sample kept = NewSample(folder, "/lib/kept.wav");
  ASSERT_TRUE(db->UpsertSample(kept));
  // The third new row of the batch is refused.
  ASSERT_TRUE(Exec("CREATE TEMP TRIGGER fail_third BEFORE INSERT ON samples "
                   "WHEN (SELECT count(*) FROM samples) >= 3 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // The trigger counts rows before each insert. "kept" already exists, n1 makes 2 rows and n2
  // makes 3, so n3 meets a count of 3 and is refused. n1 also carries a relative path, whose
  // segment row must be rolled back.
  std::vector<Sample> batch = {kept, NewSample(folder, "/lib/n1.wav", "h", "X"), NewSample(folder, "/lib/n2.wav"),
                               NewSample(folder, "/lib/n3.wav")};
  const int64_t kept_id = kept.ID;
  auto r = db->UpsertSamples(batch);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "refused");
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples"), 1);
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM sample_path_segments"), 0);
  // The kept sample gets its old id back, and the new samples get their initial 0.
  EXPECT_EQ(batch[0].ID, kept_id);
  EXPECT_EQ(batch[1].ID, 0);
  EXPECT_EQ(batch[2].ID, 0);
  EXPECT_EQ(batch[3].ID, 0);
  // The writer is free again after the rollback.
  ASSERT_TRUE(Exec("DROP TRIGGER temp.fail_third"));
  // Once the trigger is dropped, the same batch, carrying those restored ids, lands whole.
  ASSERT_TRUE(db->UpsertSamples(batch));
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples"), 4);
}

TEST_F(SampleStore, EmptyBatchesDoNothing) {
  std::vector<Sample> none;
  EXPECT_TRUE(db->UpsertSamples(none));
  // Empty spans and an unknown id all succeed.
  EXPECT_TRUE(db->DeleteSamples({}));
  const int64_t missing[] = {12345};
  EXPECT_TRUE(db->DeleteSamples(missing));
}

TEST_F(SampleStore, RemoveFolderTakesItsSamplesAlong) {
  Sample s = NewSample(folder, "/lib/a.wav", "h", "X/Y");
  ASSERT_TRUE(db->UpsertSample(s));
  ASSERT_TRUE(Exec("INSERT INTO tags(id, name) VALUES(1, 'kick'); INSERT INTO sample_tags(sample_id, tag_id) VALUES(" +
                   std::to_string(s.ID) + ", 1)"));
  // The folder list is read once before the removal, so the empty list afterwards shows that the
  // removal is reflected.
  ASSERT_TRUE(db->ListFolders());
  ASSERT_TRUE(db->RemoveFolder(folder));
  EXPECT_TRUE(db->ListFolders().value()->empty());
  // The sample, its tag link and its segments all go with the folder.
  for (const char* t : {"samples", "sample_tags", "sample_path_segments"}) {
    EXPECT_EQ(ReaderInt(*db, std::string("SELECT count(*) FROM ") + t), 0) << t;
  }
}

TEST_F(SampleStore, ExistingSamplesMapsPathsToFileFacts) {
  std::vector<Sample> batch = {NewSample(folder, "/lib/a.wav"), NewSample(folder, "/lib/b.wav")};
  batch[1].Size = 7;
  ASSERT_TRUE(db->UpsertSamples(batch));
  // The map is keyed by full path and carries the id, the size and the mtime NewSample sets.
  auto m = db->ExistingSamples(folder).value();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m["/lib/b.wav"].ID, batch[1].ID);
  EXPECT_EQ(m["/lib/b.wav"].Size, 7);
  EXPECT_EQ(m["/lib/b.wav"].MTime, 1700000000);
  EXPECT_EQ(db->CountSamples().value(), 2);
}

TEST_F(SampleStore, BackfillStoresEmptyTextForFilesAtTheRoot) {
  // No relative path is given, so rel_path stays NULL until the backfill derives "" for the root
  // file and "A/B" for the deep one.
  std::vector<Sample> batch = {NewSample(folder, "/lib/root.wav"), NewSample(folder, "/lib/A/B/deep.wav")};
  ASSERT_TRUE(db->UpsertSamples(batch));  // both without a relative path
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples WHERE rel_path IS NULL"), 2);
  EXPECT_EQ(db->BackfillPathSegments().value(), 2);
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples WHERE rel_path = ''"), 1);
  EXPECT_EQ(Segments(batch[1].ID), (std::vector<std::string>{"0:A:A", "1:B:A/B"}));
  // An empty text is not NULL, so no row is picked up again.
  EXPECT_EQ(db->BackfillPathSegments().value(), 0);
}

TEST_F(SampleStore, UserFieldsStoreNullForEmptyTexts) {
  Sample s = NewSample(folder, "/lib/a.wav");
  ASSERT_TRUE(db->UpsertSample(s));
  ASSERT_TRUE(db->SetFavorite(s.ID, true));
  ASSERT_TRUE(db->SetMemo(s.ID, "note"));
  // Clearing the memo with an empty text stores NULL.
  ASSERT_TRUE(db->SetMemo(s.ID, ""));
  SampleMetadata m;
  m.Artist = "Someone";
  m.Label = "Lbl";
  // Metadata fields left unset are written as NULL next to the two that are given.
  ASSERT_TRUE(db->SetSampleMetadata(s.ID, m));
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples WHERE favorite = 1 AND memo IS NULL AND artist = 'Someone' "
                           "AND label = 'Lbl' AND album IS NULL AND genre IS NULL"),
            1);
  // Clearing one field and writing again turns only that column to NULL.
  m.Artist.clear();
  ASSERT_TRUE(db->SetSampleMetadata(s.ID, m));
  EXPECT_EQ(ReaderInt(*db, "SELECT count(*) FROM samples WHERE artist IS NULL"), 1);
  // Updating a missing id changes nothing and succeeds.
  EXPECT_TRUE(db->SetFavorite(999, true));
}

TEST(SamplePaths, SplitRelPath) {
  struct Case {
    const char* in;
    std::vector<std::string> want;
  };
  // Both slash kinds, repeated separators and "." parts vanish, while ".." is kept as a name.
  const Case cases[] = {
      {"", {}},
      {".", {}},
      {"/", {}},
      {"\\", {}},
      {"/Drums//Kicks/./808/", {"Drums", "Kicks", "808"}},
      {"\\Drums\\\\Kicks\\.\\808\\", {"Drums", "Kicks", "808"}},
      {"a/../b", {"a", "..", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitRelPath(c.in), c.want) << c.in;
}

TEST(SamplePaths, RelDirFromPaths) {
  struct Case {
    const char *folder, *file, *want;
  };
  // A folder is matched by whole path names, so "/library" is not inside "/lib"; a trailing slash
  // on the folder is allowed.
  const Case cases[] = {
      {"/lib", "/lib/a.wav", ""},
      {"/lib", "/lib/A/B/a.wav", "A/B"},
      {"/lib/", "/lib/A/a.wav", "A"},
      {"/lib", "/other/a.wav", ""},
      {"/lib", "/library/a.wav", ""},
      {"", "/lib/a.wav", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(relDirFromPaths(c.folder, c.file), c.want) << c.folder << " " << c.file;
}

TEST(SampleJSON, AbsentValuesAreLeftOut) {
  Sample s;
  s.ID = 3;
  s.Path = "/lib/a.wav";
  s.FolderID = 1;
  s.Name = "a.wav";
  s.Ext = ".wav";
  s.BPM = 120.5;
  s.IsLoop = false;
  json::Writer w;
  w.Value(s);
  // Unset optionals are left out, while size, mtime, hash and favorite appear even at zero or
  // empty. IsLoop set to false is still written.
  EXPECT_EQ(w.Take(),
            R"({"id":3,"path":"/lib/a.wav","folderId":1,"name":"a.wav","ext":".wav","size":0,"mtime":0,"hash":"",)"
            R"("bpm":120.5,"isLoop":false,"favorite":false})");
  EXPECT_EQ(AudioExtensions().size(), 10u);
  EXPECT_TRUE(AudioExtensions().contains(".aiff"));
}

}  // namespace
}  // namespace mt::db
