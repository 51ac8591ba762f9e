#include "persistent_access.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace mt::app {
namespace {

TEST(PersistentFileAccessPaths, SampleFoldersThenTheStoredSpeechFolder) {
  testing::TempDir dir;
  auto db = std::move(*db::Open(dir.Join("marrowtide.db")));
  auto settings = std::move(*config::NewStore(dir.Path()));
  // Nothing stored: nothing to keep (the default speech folder is not the user's choice).
  EXPECT_EQ(persistentFileAccessPaths(*db, *settings).value(), std::vector<std::string>{});

  ASSERT_TRUE(db->UpsertFolder("/music/drums"));
  ASSERT_TRUE(db->UpsertFolder("/music/vox"));
  ASSERT_TRUE(settings->SetSpeechOutputDir("/music/speech"));
  EXPECT_EQ(persistentFileAccessPaths(*db, *settings).value(),
            (std::vector<std::string>{"/music/drums", "/music/vox", "/music/speech"}));
  (void)db->Close();
}

}  // namespace
}  // namespace mt::app
