/*
 * Runs MigrateLegacyDir against a fixture legacy folder holding a database, its WAL, a settings
 * file and a "logs" subfolder. Cases cover a fresh move, collisions, a database already in use,
 * the two no-op cases and a data folder that cannot be created.
 */
#include "services/migrate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mt::services {
namespace {

namespace fs = std::filesystem;

class MigrateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mt-migrate-XXXXXX";
    // mkdtemp gives each test its own root, and both folders live under it so that TearDown
    // removes everything.
    root_ = mkdtemp(tmpl);
    legacy_ = root_ + "/PebbleLoom";
    data_ = root_ + "/MarrowTide";
    fs::create_directories(legacy_ + "/logs");
    Put(legacy_ + "/pebbleloom.db", "db");
    Put(legacy_ + "/pebbleloom.db-wal", "wal");
    Put(legacy_ + "/settings.json", "{}");
    // This log sits inside "logs", so it moves with its folder and is not counted on its own.
    Put(legacy_ + "/logs/marrowtide.log", "old log");
  }
  void TearDown() override { fs::remove_all(root_); }
  static void Put(const std::string& path, const std::string& data) { std::ofstream(path) << data; }
  std::string root_, legacy_, data_;
};

TEST_F(MigrateTest, EverythingMovesIntoAMissingDataFolder) {
  auto msgs = MigrateLegacyDir(legacy_, data_).value();
  ASSERT_EQ(msgs.size(), 2u);
  // Four top-level items: the database, its WAL, settings.json and the logs folder.
  EXPECT_EQ(msgs[0], "migrated 4 item(s) from legacy data dir " + legacy_ + " to " + data_);
  EXPECT_EQ(msgs[1], "removed empty legacy data dir " + legacy_);
  EXPECT_TRUE(fs::exists(data_ + "/marrowtide.db"));
  EXPECT_TRUE(fs::exists(data_ + "/marrowtide.db-wal"));
  EXPECT_TRUE(fs::exists(data_ + "/logs/marrowtide.log"));
  EXPECT_FALSE(fs::exists(legacy_));
}

TEST_F(MigrateTest, ExistingEntriesStayInTheLegacyFolder) {
  fs::create_directories(data_);
  // An existing settings file blocks only that entry, and its content must survive.
  Put(data_ + "/settings.json", "{\"mine\":1}");
  auto msgs = MigrateLegacyDir(legacy_, data_).value();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], "migrated 3 item(s) from legacy data dir " + legacy_ + " to " + data_);
  // No removal line follows, because settings.json keeps the legacy folder non-empty.
  EXPECT_EQ(msgs[1], "left 1 item(s) in " + legacy_ + " (destination already existed)");
  EXPECT_TRUE(fs::exists(legacy_ + "/settings.json"));
  std::ifstream in(data_ + "/settings.json");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "{\"mine\":1}");
}

TEST_F(MigrateTest, ADatabaseInUseBlocksTheMergeButAnEmptyOneDoesNot) {
  fs::create_directories(data_);
  // Empty, so not in use; the legacy database then collides with it and counts as left while the
  // other three move.
  Put(data_ + "/marrowtide.db", "");
  auto msgs = MigrateLegacyDir(legacy_, data_).value();
  // The empty file was not in use, so everything but the database moved.
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs[0], "migrated 3 item(s) from legacy data dir " + legacy_ + " to " + data_);

  // The second phase starts over with a legacy folder holding only settings.json.
  fs::remove_all(data_);
  fs::create_directories(legacy_);
  Put(legacy_ + "/settings.json", "{}");
  fs::create_directories(data_);
  // A non-empty database means the data folder is in use, so nothing moves.
  Put(data_ + "/marrowtide.db", "SQLite format 3");
  msgs = MigrateLegacyDir(legacy_, data_).value();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "legacy data dir " + legacy_ + " left in place: " + data_ + "/marrowtide.db is already in use");
  EXPECT_TRUE(fs::exists(legacy_ + "/settings.json"));
}

TEST_F(MigrateTest, SameFolderOrNoLegacyFolderDoesNothing) {
  // The same folder on both sides, and a legacy folder that does not exist, each give an empty
  // list.
  EXPECT_TRUE(MigrateLegacyDir(legacy_, legacy_).value().empty());
  EXPECT_TRUE(MigrateLegacyDir(root_ + "/missing", data_).value().empty());
  // The data folder is not created either.
  EXPECT_FALSE(fs::exists(data_));
}

TEST_F(MigrateTest, UncreatableDataFolderFailsTheMerge) {
  Put(root_ + "/blocker", "x");
  // Creating a folder below a regular file fails before anything is renamed, so the legacy
  // database stays put.
  auto r = MigrateLegacyDir(legacy_, root_ + "/blocker/MarrowTide");
  EXPECT_FALSE(r.has_value());
  EXPECT_TRUE(fs::exists(legacy_ + "/pebbleloom.db"));
}

}  // namespace
}  // namespace mt::services
