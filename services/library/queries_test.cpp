// The pass-through queries of the service on a real library database.
#include <gtest/gtest.h>

#include <functional>

#include "services/library/service.h"
#include "services/library/test_support.h"

namespace mt::library {
namespace {

using testsupport::Library;

// Each test gets a fresh library with folder "/lib" and three samples, two under drums/kicks and
// one under keys. ids holds their ids in that order.
class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.db);
    folder = lib.db->UpsertFolder("/lib").value();
    for (const char* rel : {"drums/kicks/k1.wav", "drums/kicks/k2.wav", "keys/pad.wav"}) {
      db::Sample s;
      s.Path = std::string("/lib/") + rel;
      s.FolderID = folder;
      // Name is the file's base name, such as "k1.wav", and it is also reused as the hash below.
      s.Name = paths::Base(s.Path);
      s.Ext = ".wav";
      s.Size = 10;
      s.MTime = 1;
      // Reusing the name gives each of the three rows a distinct hash.
      s.Hash = s.Name;
      // RelPath is the directory part of rel, so the segment filters and path trees see drums,
      // kicks and keys.
      s.RelPath = paths::Dir(rel);
      ASSERT_TRUE(lib.db->UpsertSample(s));
      // s.ID read after the upsert is the id that GetSample(ids[2]) finds below, so the upsert
      // fills it in.
      ids.push_back(s.ID);
    }
  }

  // The node of the tag named `name` anywhere in `tree`, with its parent's
  // name ("" at the top level).
  static std::optional<std::pair<db::TagNode, std::string>> Find(const std::vector<db::TagNode>& tree,
                                                                 const std::string& name,
                                                                 const std::string& parent = "") {
    for (const auto& n : tree) {
      // Depth-first search: a match at one level wins before its children are searched, so the
      // first tag with that name is returned.
      if (n.T.Name == name) return std::pair{n, parent};
      if (auto found = Find(n.Children, name, n.T.Name)) return found;
    }
    return std::nullopt;
  }

  Library lib;
  int64_t folder = 0;
  std::vector<int64_t> ids;
};

TEST_F(Queries, GetSampleOfAMissingIdIsAnEmptySampleAndNoFailure) {
  // 999999 is an id no fixture row has. The service turns the store's empty answer into a default
  // sample.
  auto missing = lib.svc->GetSample(999999);
  ASSERT_TRUE(missing) << missing.error().Message();
  EXPECT_EQ(missing->ID, 0);
  EXPECT_TRUE(missing->Path.empty());
  auto found = lib.svc->GetSample(ids[2]);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Path, "/lib/keys/pad.wav");
}

TEST_F(Queries, ListsCountsAndTreesComeFromTheDatabase) {
  db::SampleFilter f;
  // The kicks segment matches k1 and k2 only. The list and the filter stats give 2, while the
  // unfiltered count is 3.
  f.PathSegments = {"kicks"};
  auto page = lib.svc->ListSamples(f);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ(lib.svc->CountSamples().value(), 3);
  EXPECT_EQ(lib.svc->GetFilterStats(f).value().Total, 2);
  auto segments = lib.svc->GetPathSegments();
  ASSERT_TRUE(segments);
  EXPECT_EQ(segments->front(), "drums");  // most samples first
  auto tree = lib.svc->GetPathTree();
  ASSERT_TRUE(tree);
  // The top level holds drums (count 2) and keys (count 1).
  ASSERT_EQ(tree->size(), 2u);
  EXPECT_EQ((*tree)[0].Segment, "drums");
  EXPECT_EQ((*tree)[0].Count, 2);
  EXPECT_EQ(lib.svc->GetPathTreeForFolder(folder).value().size(), 2u);
  // folder + 1 is an id with no samples, so its tree is empty rather than a failure.
  EXPECT_TRUE(lib.svc->GetPathTreeForFolder(folder + 1).value().empty());
  EXPECT_TRUE(lib.svc->GetFacets());
  EXPECT_TRUE(lib.svc->GetTagStats());
}

TEST_F(Queries, FavouriteAndMemoAreStored) {
  ASSERT_TRUE(lib.svc->SetFavorite(ids[0], true));
  ASSERT_TRUE(lib.svc->SetMemo(ids[0], "snappy"));
  auto s = lib.svc->GetSample(ids[0]).value();
  EXPECT_TRUE(s.Favorite);
  EXPECT_EQ(s.Memo, "snappy");
  db::SampleFilter favs;
  favs.FavoritesOnly = true;
  // Only ids[0] was marked, so the favourites filter lists exactly one sample.
  EXPECT_EQ(lib.svc->ListSamples(favs).value().size(), 1u);
}

TEST_F(Queries, TagParentOfZeroOrLessMeansTopLevel) {
  // Parent id 0 creates a top-level tag. Its returned id then becomes the child's parent.
  auto parent = lib.svc->CreateTag("my-parent", "custom", "user", "#112233", "folder", 0);
  ASSERT_TRUE(parent) << parent.error().Message();
  auto child = lib.svc->CreateTag("my-child", "custom", "user", "", "", *parent);
  ASSERT_TRUE(child) << child.error().Message();
  auto tree = lib.svc->ListTagTree();
  ASSERT_TRUE(tree);
  auto c = Find(*tree, "my-child");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->second, "my-parent");
  auto p = Find(*tree, "my-parent");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->second, "");
  EXPECT_EQ(p->first.T.Color, "#112233");

  // -1 also means no parent, so the child moves to the top level.
  ASSERT_TRUE(lib.svc->MoveTag(*child, -1));
  ASSERT_TRUE(lib.svc->SetTagColor(*child, "#abcdef"));
  c = Find(lib.svc->ListTagTree().value(), "my-child");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->second, "");
  EXPECT_EQ(c->first.T.Color, "#abcdef");
  EXPECT_FALSE(lib.svc->MoveTag(*parent, *parent));  // the database's refusal comes back
}

TEST_F(Queries, TagTreeFilteredCountsOnlyTheFilteredSamples) {
  // my-tag goes on k1 (under kicks) and on pad (under keys). The kicks filter therefore counts 1
  // of the 2 tagged samples.
  ASSERT_TRUE(lib.db->TagSampleByName(ids[0], "my-tag", "custom", 1, "user"));
  ASSERT_TRUE(lib.db->TagSampleByName(ids[2], "my-tag", "custom", 1, "user"));
  db::SampleFilter f;
  f.PathSegments = {"kicks"};
  auto filtered = Find(lib.svc->ListTagTreeFiltered(f).value(), "my-tag");
  auto all = Find(lib.svc->ListTagTree().value(), "my-tag");
  ASSERT_TRUE(filtered && all);
  EXPECT_EQ(filtered->first.T.Count, 1);
  EXPECT_EQ(all->first.T.Count, 2);
}

TEST_F(Queries, SimilarOfASampleWithoutVectorIsEmpty) {
  // k is 0 and the sample has no stored vector; the result is a success with no hits.
  auto hits = lib.svc->Similar(ids[0], 0);
  ASSERT_TRUE(hits) << hits.error().Message();
  EXPECT_TRUE(hits->empty());
}

TEST(QueriesWithoutDatabase, EveryCallFails) {
  // NewService(nullptr) builds a service with no store, so each call below must return a failure.
  // The name printed with a failed expectation tells which call succeeded.
  auto svc = NewService(nullptr);
  std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"ListSamples", [&] { return svc->ListSamples({}).has_value(); }},
      {"GetSample", [&] { return svc->GetSample(1).has_value(); }},
      {"CountSamples", [&] { return svc->CountSamples().has_value(); }},
      {"GetFacets", [&] { return svc->GetFacets().has_value(); }},
      {"GetPathTree", [&] { return svc->GetPathTree().has_value(); }},
      {"GetTagStats", [&] { return svc->GetTagStats().has_value(); }},
      {"GetFilterStats", [&] { return svc->GetFilterStats({}).has_value(); }},
      {"Similar", [&] { return svc->Similar(1, 0).has_value(); }},
      {"FindDuplicates", [&] { return svc->FindDuplicates().has_value(); }},
      {"SetFavorite", [&] { return svc->SetFavorite(1, true).has_value(); }},
      {"ListTagTree", [&] { return svc->ListTagTree().has_value(); }},
      {"CreateTag", [&] { return svc->CreateTag("a", "b", "c", "", "", 0).has_value(); }},
      {"MoveTag", [&] { return svc->MoveTag(1, 0).has_value(); }},
  };
  for (const auto& [name, call] : calls) EXPECT_FALSE(call()) << name;
}

}  // namespace
}  // namespace mt::library
