#include "base/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/files.h"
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
  EXPECT_EQ(a->rfind(tmp.Path() + "/mt-x-", 0), 0u) << *a;
  struct stat st{};
  ASSERT_EQ(::lstat(a->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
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
  EXPECT_EQ(linked.error().Message().rfind("open " + link + ": ", 0), 0u) << linked.error().Message();
  auto shared = CheckPrivateDir(open);
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().Message(), "private folder " + open + ": open to other users");
  EXPECT_FALSE(CheckPrivateDir(tmp.Join("missing")));
}

}  // namespace
}  // namespace mt::files
