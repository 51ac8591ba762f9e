/*
 * Tests the bitrate backfill on one real tone among 999 missing files, which takes two pages of
 * 512. A readable header must set the bitrate and the probed duration. An unreadable one must get
 * bitrate 0 and keep its stored duration. The backfill must emit no events, and probeBatch must
 * return one entry per id, in order, even when every probe fails.
 */
#include "services/library/bitrate.h"

#include <gtest/gtest.h>

#include "services/library/test_support.h"

namespace mt::library {
namespace {

TEST(BackfillBitrates, ProbesHeadersAndKeepsDurationsItCannotRead) {
  testsupport::Library lib;
  const std::string real = lib.tmp.Join("s/tone.wav");
  testsupport::Sox(real, 0.5);
  auto folder = lib.db->UpsertFolder(lib.tmp.Join("s"));
  ASSERT_TRUE(folder);
  std::vector<db::Sample> rows;
  for (int i = 0; i < 1000; ++i) {
    db::Sample s;
    s.Path = i == 0 ? real : lib.tmp.Join("s/missing" + std::to_string(i) + ".wav");
    s.FolderID = *folder;
    s.Name = paths::Base(s.Path);
    s.Ext = ".wav";
    rows.push_back(s);
  }
  ASSERT_TRUE(lib.db->UpsertSamples(rows));
  // Duration 9 on every row, so a duration left unchanged by a failed probe is visible.
  ASSERT_TRUE(lib.Exec("UPDATE samples SET analyzed_at = 1, duration = 9"));
  lib.svc->BackfillBitrates();
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE bitrate IS NULL"), 0);
  // 22050 Hz x 16 bit x 1 channel.
  EXPECT_EQ(lib.Int("SELECT bitrate = 352 AND abs(duration - 0.5) < 0.01 FROM samples WHERE path = '" + real + "'"), 1);
  // The 999 missing files: bitrate 0, old duration kept.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE bitrate = 0 AND duration = 9"), 999);
  EXPECT_TRUE(lib.rec.Events().empty());
}

TEST(ProbeBatch, OneEntryPerIdInOrder) {
  // None of these files exist, yet each id still gets its entry at its own index.
  auto out = probeBatch({5, 6, 7}, {"/no/a.wav", "/no/b.mp3", "/no/c.xyz"}, 4);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].ID, 5);
  EXPECT_EQ(out[2].ID, 7);
  EXPECT_EQ(out[1].Bitrate, 0);
}

}  // namespace
}  // namespace mt::library
