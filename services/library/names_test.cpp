/*
 * Checks path splitting, grouping of targets by folder, and the batched enrichment run against a
 * real library database.
 */
#include "services/library/names.h"

#include <gtest/gtest.h>

#include "services/library/test_support.h"

namespace mt::library {
namespace {

TEST(Names, SplitRelPathSegments) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}}, {"/", {}}, {"Drums/Kicks", {"Drums", "Kicks"}}, {"/Drums/Kicks/", {"Drums", "Kicks"}},
      {"a//b", {"a", "", "b"}}};
  for (const auto& [in, want] : cases) EXPECT_EQ(splitRelPathSegments(in), want) << in;
}

TEST(Names, GroupsByRelativeFolderAndKeepsOrder) {
  // The folder segment gives the tempo to both files of its group only.
  std::vector<db::EnrichTarget> t = {
      {1, "Pad Am.wav", "Loops/120 BPM"}, {2, "Pad two.wav", "Loops/120 BPM"}, {3, "Kick.wav", "Drums"}};
  auto out = enrichTargets(t);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].ID, 1);
  EXPECT_TRUE(out[0].HasKey);
  EXPECT_EQ(out[0].Key, "A");
  EXPECT_EQ(out[0].Scale, "minor");
  EXPECT_TRUE(out[0].HasBPM && out[1].HasBPM);
  EXPECT_EQ(out[1].BPM, 120);
  EXPECT_FALSE(out[2].HasKey || out[2].HasBPM);
}

TEST(EnrichPending, StoresProvenanceInBatches) {
  testsupport::Library lib;
  auto folder = lib.db->UpsertFolder(lib.tmp.Join("s"));
  ASSERT_TRUE(folder);
  std::vector<db::Sample> rows;
  // 5001 rows make one full page of 5000 and a short page of one, so the loop reads twice.
  for (int i = 0; i < 5001; ++i) {
    db::Sample s;
    s.Path = lib.tmp.Join(i == 0 ? "s/Bass 90 BPM F#m.wav" : "s/hit" + std::to_string(i) + ".wav");
    s.FolderID = *folder;
    s.Name = paths::Base(s.Path);
    s.Ext = ".wav";
    rows.push_back(s);
  }
  ASSERT_TRUE(lib.db->UpsertSamples(rows));
  ASSERT_TRUE(lib.svc->EnrichPending());
  EXPECT_EQ(*lib.svc->CountPendingEnrichment(), 0);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE key_source='name' AND musical_key='F#' AND scale='minor' "
                    "AND bpm_source='name' AND bpm=90"),
            1);
  // The 5000 names without key or tempo end with source 'dsp' and null values, so they also stop
  // counting as pending.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE key_source='dsp' AND bpm_source='dsp' AND musical_key IS NULL "
                    "AND bpm IS NULL"),
            5000);
  // The second run finds nothing pending and returns after one read.
  ASSERT_TRUE(lib.svc->EnrichPending());  // nothing left: reads once, stores nothing
}

}  // namespace
}  // namespace mt::library
