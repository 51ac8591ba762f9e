/*
 * Tests that the explore map and the library statistics hand back what the database holds, and
 * that both calls fail when the service has no database.
 */
#include <gtest/gtest.h>

#include "services/library/test_support.h"

namespace mt::library {
namespace {

TEST(ExplorePassThrough, AnswersTheDatabasesRecords) {
  testsupport::Library lib;
  const int64_t folder = lib.db->UpsertFolder("/lib").value();
  // Only a.wav has key D and an analysed time. b.wav keeps NULLs, so the key filter leaves one
  // point and the stats count b.wav as pending analysis.
  ASSERT_TRUE(lib.Exec("INSERT INTO samples(path, folder_id, name, ext, size, mtime, musical_key, scale, analyzed_at, "
                       "embedding) VALUES('/lib/a.wav', " + std::to_string(folder) +
                       ", 'a.wav', '.wav', 1, 1, 'D', 'minor', 1, zeroblob(24)), ('/lib/b.wav', " +
                       std::to_string(folder) + ", 'b.wav', '.wav', 1, 1, NULL, NULL, NULL, NULL)"));

  db::SampleFilter f;
  f.Key = "D";
  auto map = lib.svc->GetExploreData(f, 0);
  ASSERT_TRUE(map.has_value()) << map.error().Message();
  EXPECT_EQ(map->Total, 1);
  ASSERT_EQ(map->Points.size(), 1u);
  EXPECT_EQ(map->Points[0].Name, "a.wav");
  EXPECT_EQ(map->KeyWheel, (std::vector<db::KeyWheelSlice>{{"D", 0, 1}}));

  auto stats = lib.svc->GetLibraryStats();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->Total, 2);
  EXPECT_EQ(stats->PendingAnalysis, 1);
}

TEST(ExplorePassThrough, FailsWithoutADatabase) {
  // With a null store, each pass-through has to fail before it touches the database.
  Service svc(nullptr, nullptr);
  EXPECT_FALSE(svc.GetExploreData({}, 0).has_value());
  EXPECT_FALSE(svc.GetLibraryStats().has_value());
}

}  // namespace
}  // namespace mt::library
