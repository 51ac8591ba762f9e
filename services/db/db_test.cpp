/*
 * Tests opening, read-only opening, closing, checkpoint timing and maintenance of the database
 * service, each test working on a file in a fresh temporary directory. Most tests open through
 * MustOpen and then change the file directly through RawConn, for example by adding a marker row
 * or raising user_version. They then open it again to see how Open and OpenReadOnly react.
 * Captured log lines check the warnings and debug output, and the size of the "-wal" side file
 * checks what each close leaves behind. The Checkpointer test passes made-up time points to Due,
 * so nothing waits in real time.
 */
#include "services/db/db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "base/files.h"
#include "base/strings.h"
#include "services/db/migrations.h"
#include "services/db/test_support.h"
#include "testing/log_capture.h"

namespace mt::db {
namespace {

using testsupport::MustOpen;
using testsupport::QueryInt;
using testsupport::RawConn;

// Gives the size of the file, or `missing` when files::FileSize yields nothing, so an absent
// "-wal" file reads as 0 in the checks below.
int64_t FileSizeOr(const std::string& path, int64_t missing) {
  auto s = files::FileSize(path);
  return s ? *s : missing;
}

TEST(Open, CreatesTheFileAtTheCurrentLevelAndReopensWithoutMigrating) {
  testing::TempDir dir;
  std::string path = dir.Join("marrowtide.db");
  {
    auto db = MustOpen(path);
    ASSERT_TRUE(db);
    // user_version equal to kSchemaVersion shows that the first open migrated the new file all the
    // way up.
    EXPECT_EQ(testsupport::ReaderInt(*db, "PRAGMA user_version"), kSchemaVersion);
    {
      auto r = db->reader();
      ASSERT_TRUE(r);
      EXPECT_EQ(testsupport::QueryTexts(**r, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    }
    EXPECT_EQ(testsupport::ReaderInt(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(testsupport::ReaderInt(*db, "PRAGMA query_only"), 1);
    // The database is closed before RawConn opens the same file.
    ASSERT_TRUE(db->Close());
  }
  {
    // A second open changes nothing: a marker row in a migrated table stays.
    Conn c = RawConn(path);
    // The insert works only because the first open created the migrated folders table.
    ASSERT_TRUE(c.Exec("INSERT INTO folders(path, added_at) VALUES('/x', 1)").has_value());
  }
  auto db = MustOpen(path);
  ASSERT_TRUE(db);
  // A count of 1 shows the second open neither recreated the table nor migrated again.
  EXPECT_EQ(testsupport::ReaderInt(*db, "SELECT count(*) FROM folders"), 1);
  auto w = db->writer();
  ASSERT_TRUE(w);
  EXPECT_EQ(QueryInt(**w, "PRAGMA query_only"), 0);
  EXPECT_EQ(QueryInt(**w, "PRAGMA recursive_triggers"), 1);
  EXPECT_EQ(QueryInt(**w, "PRAGMA busy_timeout"), 5000);
  // A negative cache_size is a size in KiB in SQLite, so -16000 asks for about 16000 KiB.
  EXPECT_EQ(QueryInt(**w, "PRAGMA cache_size"), -16000);
}

TEST(Open, UnopenableFileFailsInTheMigration) {
  testing::TempDir dir;
  // The parent folder does not exist, so the file cannot be created, and the error comes from the
  // first migration step.
  auto db = Open(dir.Join("missing-folder/lib.db"));
  ASSERT_FALSE(db.has_value());
  EXPECT_TRUE(strings::HasPrefix(db.error().Message(), "migrate: read user_version: ")) << db.error().Message();
}

TEST(Open, NewerLevelOpensAsItIsWithAWarningAndReadOnlyRefusesIt) {
  testing::TempDir dir;
  std::string path = dir.Join("lib.db");
  {
    auto db = MustOpen(path);
    ASSERT_TRUE(db);
  }
  {
    Conn c = RawConn(path);
    // Raises the stored level one step above the v23 that the messages below expect.
    ASSERT_TRUE(c.Exec("PRAGMA user_version = 24").has_value());
  }
  {
    mt::testing::LogCapture log;
    // Open leaves a newer file as it is and logs exactly one line naming both levels.
    auto db = MustOpen(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(testsupport::ReaderInt(*db, "PRAGMA user_version"), 24);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(strings::Contains(lines[0], "schema v24")) << lines[0];
    EXPECT_TRUE(strings::Contains(lines[0], "v23")) << lines[0];
  }
  // Read-only open refuses the same newer file, and its message points to a normal open.
  auto ro = OpenReadOnly(path);
  ASSERT_FALSE(ro.has_value());
  EXPECT_EQ(ro.error().Message(),
            "index at " + path + " is schema v24, this build expects v23; open MarrowTide once to migrate it");
}

TEST(OpenReadOnly, MissingFileNamesThePathAndTheCause) {
  testing::TempDir dir;
  std::string path = dir.Join("none.db");
  auto ro = OpenReadOnly(path);
  ASSERT_FALSE(ro.has_value());
  EXPECT_EQ(ro.error().Message(), "no MarrowTide index at " + path + ": stat " + path + ": no such file or directory");
  // The failed read-only open must not create the file.
  EXPECT_FALSE(files::Lexists(path));
}

TEST(OpenReadOnly, ServesQueriesWhileTheWriterWritesAndRefusesWrites) {
  testing::TempDir dir;
  std::string path = dir.Join("lib.db");
  auto db = MustOpen(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->UpsertFolder("/a"));
  auto ro = OpenReadOnly(path);
  ASSERT_TRUE(ro.has_value()) << ro.error().Message();
  EXPECT_TRUE((*ro)->ReadOnly());
  EXPECT_EQ((*ro)->ListFolders().value()->size(), 1u);
  ASSERT_TRUE(db->UpsertFolder("/b"));
  EXPECT_EQ((*ro)->ListFolders().value()->size(), 2u);  // the other process's commit retires the cache
  EXPECT_FALSE((*ro)->UpsertFolder("/c").has_value());
  // Its close leaves the writer's log alone and succeeds twice.
  EXPECT_TRUE((*ro)->Close());
  EXPECT_TRUE((*ro)->Close());
  // After a read-only close the log still holds the writer's data; only the writer's own close
  // empties it, as the next test shows.
  EXPECT_GT(FileSizeOr(path + "-wal", 0), 0);
}

TEST(Close, IsIdempotentFromTwoThreadsAndLeavesTheLogEmpty) {
  testing::TempDir dir;
  std::string path = dir.Join("lib.db");
  auto db = MustOpen(path);
  ASSERT_TRUE(db);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(db->UpsertFolder("/f" + std::to_string(i)));
  ASSERT_TRUE(db->ListFolders());  // leaves pooled readers behind
  // The 20 upserts left data in the log before close.
  EXPECT_GT(FileSizeOr(path + "-wal", 0), 0);
  Result<void> a, b;
  // Both threads close at the same time, and both must report success.
  std::thread t1([&] { a = db->Close(); });
  std::thread t2([&] { b = db->Close(); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  // After close the log is empty or gone; either one reads as 0.
  EXPECT_EQ(FileSizeOr(path + "-wal", 0), 0);
  // After close every call fails with the closed error, none crashes.
  auto r = db->UpsertFolder("/late");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kClosed));
  EXPECT_FALSE(db->CountSamples().has_value());
  EXPECT_FALSE(db->IsAllowedPath("/f1/x.wav"));
  EXPECT_EQ(db->currentDataVersion(), 0);
}

TEST(Checkpointer, ChecksAtMostOnceIn30Seconds) {
  using std::chrono::seconds;
  struct Case {
    std::vector<int> calls;
    std::vector<bool> due;
  };
  // In the first case, 0 is never due, 30 is due because 30 seconds have passed since 0, and 45 is
  // not because only 15 have passed since 30. In the second case each call comes 31 seconds after
  // the last, so all but the first are due. A lone call is not due.
  const Case cases[] = {
      {{0, 10, 29, 30, 45}, {false, false, false, true, false}},
      {{0, 31, 62, 93}, {false, true, true, true}},
      {{100}, {false}},
  };
  for (const auto& c : cases) {
    Checkpointer cp;
    // A base 1000 seconds after the clock's epoch; each call adds its offset to it.
    Checkpointer::Clock::time_point base{seconds(1000)};
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(cp.Due(base + seconds(c.calls[i])), c.due[i]) << "call at " << c.calls[i];
    }
  }
}

TEST(Maintenance, FailuresAreOnlyDebugLines) {
  testing::TempDir dir;
  auto db = MustOpen(dir.Join("lib.db"));
  ASSERT_TRUE(db);
  // These calls succeed on the open database; nothing about them is asserted.
  db->CheckpointPassive();
  db->Optimize();
  ASSERT_TRUE(db->Close());
  // Capture starts after close, so only the lines from the failing calls are checked; if there are
  // no lines at all, the loop passes.
  mt::testing::LogCapture log;
  db->CheckpointPassive();  // fails on the closed writer
  db->Optimize();
  for (const auto& l : log.Lines()) {
    EXPECT_TRUE(strings::HasPrefix(l, "[Debug] [db] ")) << l;
  }
}

}  // namespace
}  // namespace mt::db
