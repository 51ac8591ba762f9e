// Duplicate groups: the content hash covers only the size and the first
// MiB, so every group is confirmed on the whole contents.
#include <gtest/gtest.h>

#include "services/hashutil/hash.h"
#include "services/library/service.h"
#include "services/library/test_support.h"

namespace mt::library {
namespace {

using testsupport::Library;

class Duplicates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.db);
    folder = lib.db->UpsertFolder(lib.tmp.Join("s")).value();
    lib.tmp.MakeDir("s");
  }

  // Writes the file and stores it with its real content hash.
  void Add(const std::string& name, const std::string& content, bool write = true) {
    const std::string path = lib.tmp.Join("s/" + name);
    if (write) {
      ASSERT_TRUE(files::WriteFileAtomic(path, content, 0644));
    }
    db::Sample s;
    s.Path = path;
    s.FolderID = folder;
    s.Name = name;
    s.Ext = ".wav";
    s.Size = static_cast<int64_t>(content.size());
    s.MTime = 1;
    s.Hash = hashutil::HashFile(path, s.Size).value_or("");
    if (!write) s.Hash = stored_hash;
    ASSERT_TRUE(lib.db->UpsertSample(s));
    stored_hash = s.Hash;
  }

  std::vector<std::vector<std::string>> Groups() {
    auto groups = lib.svc->FindDuplicates();
    EXPECT_TRUE(groups) << groups.error().Message();
    std::vector<std::vector<std::string>> out;
    if (!groups) return out;
    for (const auto& g : *groups) {
      out.emplace_back();
      for (const auto& s : g.Samples) out.back().push_back(s.Name);
    }
    return out;
  }

  Library lib;
  int64_t folder = 0;
  std::string stored_hash;
};

// Three MiB whose first MiB is the same for every `tail`.
std::string Body(char tail) {
  std::string s(3 << 20, 'x');
  for (size_t i = 0; i < s.size(); i += 4099) s[i] = static_cast<char>(i % 251);
  s.back() = tail;
  return s;
}

TEST_F(Duplicates, SameHeadDifferentTailIsNoDuplicate) {
  Add("a.wav", Body('1'));
  Add("b.wav", Body('2'));
  ASSERT_EQ(lib.Int("SELECT COUNT(DISTINCT hash) FROM samples"), 1);  // the hash alone says equal
  EXPECT_TRUE(Groups().empty());
}

TEST_F(Duplicates, GroupSplitsIntoIdenticalSetsAndSinglesAreDropped) {
  Add("a.wav", Body('1'));
  Add("b.wav", Body('2'));
  Add("c.wav", Body('1'));  // the planted duplicate of a
  Add("d.wav", Body('3'));
  Add("e.wav", Body('2'));
  EXPECT_EQ(Groups(), (std::vector<std::vector<std::string>>{{"a.wav", "c.wav"}, {"b.wav", "e.wav"}}));
}

TEST_F(Duplicates, UnreadableFilesAreLeftOut) {
  Add("a.wav", Body('1'));
  Add("b.wav", Body('1'));
  Add("gone.wav", Body('1'), /*write=*/false);
  EXPECT_EQ(Groups(), (std::vector<std::vector<std::string>>{{"a.wav", "b.wav"}}));
  ASSERT_EQ(::unlink(lib.tmp.Join("s/b.wav").c_str()), 0);
  EXPECT_TRUE(Groups().empty());
}

TEST_F(Duplicates, SmallIdenticalFilesStayOneGroup) {
  Add("x.wav", "RIFF-short");
  Add("y.wav", "RIFF-short");
  Add("z.wav", "RIFF-short");
  auto groups = lib.svc->FindDuplicates();
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ((*groups)[0].Hash, stored_hash);
  EXPECT_EQ((*groups)[0].Samples.size(), 3u);
}

}  // namespace
}  // namespace mt::library
