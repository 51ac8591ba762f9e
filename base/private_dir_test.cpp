/*
 * Tests that fresh private folders get distinct names and pass the owner-only checks, that
 * CheckPrivateDir refuses links, folders others may enter and missing paths, and that a kept
 * folder is rechecked on each Get. TMPDIR points into a per-test temporary folder, so nothing is
 * made in the real one.
 */
#include "base/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "testing/private_folder.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::files {
namespace {

TEST(PrivateDirTest, FreshFolderIsOwnerOnlyAndNewEachTime) {
  mt::testing::TempDir tmp("mt-private");
  mt::testing::ScopedEnv env("TMPDIR", tmp.Path());
  auto a = MakePrivateTempDir("mt-x");
  auto b = MakePrivateTempDir("mt-x");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(mt::testing::PrivateFolderFault(*a, tmp.Path(), "mt-x"), "");
}

TEST(PrivateDirTest, RefusesLinksAndFoldersOthersMayEnter) {
  mt::testing::TempDir tmp("mt-private");
  std::string own = tmp.MakeDir("own");
  ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
  std::string open = tmp.MakeDir("open");
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  std::string link = tmp.Join("link");
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);

  EXPECT_TRUE(CheckPrivateDir(own));
  auto linked = CheckPrivateDir(link);
  ASSERT_FALSE(linked);
  // rfind with position 0 is a prefix test: the message must begin with "open LINK: ", the failure
  // of the open that does not follow links.
  EXPECT_EQ(linked.error().Message().rfind("open " + link + ": ", 0), 0u) << linked.error().Message();
  auto shared = CheckPrivateDir(open);
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().Message(), "private folder " + open + ": open to other users");
  EXPECT_FALSE(CheckPrivateDir(tmp.Join("missing")));
}

TEST(PrivateDirTest, KeptFolderIsCheckedOnEveryUse) {
  mt::testing::TempDir tmp("mt-private");
  mt::testing::ScopedEnv env("TMPDIR", tmp.Path());
  PrivateTempDir kept("mt-kept");
  auto first = kept.Get();
  ASSERT_TRUE(first);
  EXPECT_EQ(kept.Get().value_or(""), *first);

  // Swapped for a link: refused, and no new folder is made in its place.
  ASSERT_TRUE(RemoveAll(*first));
  // The link takes the very path the object kept, so the next Get opens a link and fails.
  ASSERT_EQ(::symlink(tmp.MakeDir("elsewhere").c_str(), first->c_str()), 0);
  auto swapped = kept.Get();
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().Message().rfind("open " + *first + ": ", 0), 0u) << swapped.error().Message();
  // A second call still fails, showing no new folder was made after the refusal.
  EXPECT_FALSE(kept.Get());
}

}  // namespace
}  // namespace mt::files
