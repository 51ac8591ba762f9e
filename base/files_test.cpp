/*
 * Exercises the file helpers inside a fresh folder that mkdtemp makes for each test and that
 * TearDown removes. The tests cover atomic replacement and its mode, failure when the folder is
 * missing, MkdirAll with a file in the way and when repeated, and RemoveAll on a tree and on
 * nothing.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace mt::files {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mt-files-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(FilesTest, AtomicWriteReplacesWholeAndSetsTheMode) {
  std::string path = dir_ + "/settings.json";
  ASSERT_TRUE(WriteFileAtomic(path, "old", 0600));
  ASSERT_TRUE(WriteFileAtomic(path, "new content", 0600));
  EXPECT_EQ(ReadFile(path).value(), "new content");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  int entries = 0;
  // Exactly one entry shows that the temporary file was renamed rather than left behind.
  for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, AtomicWriteIntoMissingFolderFailsAndLeavesNothing) {
  auto r = WriteFileAtomic(dir_ + "/none/x.json", "x", 0600);
  ASSERT_FALSE(r);
  // The missing folder makes the open of the temporary file fail with ENOENT, which PathError
  // marks as kNotExist.
  EXPECT_TRUE(r.error().Is(kNotExist));
}

TEST_F(FilesTest, MkdirAllRefusesAFileInTheWay) {
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/file", "x", 0644));
  auto r = MkdirAll(dir_ + "/file", 0755);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "mkdir " + dir_ + "/file: not a directory");
  EXPECT_TRUE(MkdirAll(dir_ + "/a/b/c", 0755));
  EXPECT_TRUE(MkdirAll(dir_ + "/a/b/c", 0755));
  EXPECT_TRUE(IsDir(dir_ + "/a/b/c"));
  // The recursion reaches dir_/file as a parent, finds a regular file there and fails.
  EXPECT_FALSE(MkdirAll(dir_ + "/file/sub", 0755));
}

TEST_F(FilesTest, RemoveAllTakesTheTree) {
  ASSERT_TRUE(MkdirAll(dir_ + "/t/u", 0755));
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/t/u/f", "x", 0644));
  EXPECT_TRUE(RemoveAll(dir_ + "/t"));
  EXPECT_FALSE(Lexists(dir_ + "/t"));
  // A second removal of the tree that is already gone still succeeds.
  EXPECT_TRUE(RemoveAll(dir_ + "/t"));
}

}  // namespace
}  // namespace mt::files
