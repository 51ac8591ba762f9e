/*
 * Tests the folder path tree and the path-segment queries on the sample library of the Library
 * fixture. The first test puts samples into nested folder-relative directories of /lib and two
 * more folders. It then checks the rendered tree for the whole library and for each folder, that a
 * commit drops the cached tree, and the JSON form of one node. The second test checks segment
 * names, their count, searching with its limits and the LIKE escaping helper.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "services/db/query_fixture.h"

namespace mt::db {
namespace {

using V = std::vector<std::string>;

// Flattens a tree into "Segment=Count" items separated by spaces, with children in parentheses: a
// Packs node of 3 with one Drums child of 3 renders as "Packs=3(Drums=3)".
std::string Render(const std::vector<PathNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += " ";
    out += n.Segment + "=" + std::to_string(n.Count);
    if (!n.Children.empty()) out += "(" + Render(n.Children) + ")";
  }
  return out;
}

class PathTreeTest : public testsupport::Library {};

TEST_F(PathTreeTest, TreesCountDistinctSamplesPerFolder) {
  Add("k1.wav", "Packs/Drums/Kicks");
  Add("k2.wav", "Packs/Drums/Kicks");
  Add("d.wav", "Packs/Drums");
  Add("top.wav");
  Add("b.wav", "Bass");
  Add("a.wav", "Atmos");
  Add("a2.wav", "Drums");
  int64_t other = db->UpsertFolder("/other").value();
  Sample s = testsupport::NewSample(other, "/other/Drums/x.wav", "hx", "Drums");
  ASSERT_TRUE(db->UpsertSample(s));
  Sample flat = testsupport::NewSample(db->UpsertFolder("/flat").value(), "/flat/y.wav", "hy", "");
  ASSERT_TRUE(db->UpsertSample(flat));

  auto whole = db->PathTree();
  ASSERT_TRUE(whole);
  // Packs=3 counts k1, k2 and d once each. Drums=2 joins a2 in /lib with x in /other. top.wav and
  // y.wav have no relative directory, so they add no segment. Siblings sort by count, then by
  // name.
  EXPECT_EQ(Render(**whole), "Packs=3(Drums=3(Kicks=2)) Drums=2 Atmos=1 Bass=1");
  EXPECT_EQ((*whole)->front().Children.front().Subpath, "Packs/Drums");
  EXPECT_EQ((*whole)->front().Children.front().Depth, 1);
  EXPECT_EQ(Render(**db->PathTreeForFolder(0)), Render(**whole));
  EXPECT_EQ(Render(**db->PathTreeForFolder(other)), "Drums=1");
  // The only sample of /flat sits at its root, so the tree is empty.
  EXPECT_EQ(Render(**db->PathTreeForFolder(flat.FolderID)), "");
  EXPECT_EQ(Render(**db->PathTreeForFolder(folder)), "Packs=3(Drums=3(Kicks=2)) Atmos=1 Bass=1 Drums=1");

  // The cache is dropped by the next commit.
  Add("z.wav", "Zed");
  // Four top-level segments before, five with Zed; a stale cached tree would still give four.
  EXPECT_EQ(db->PathTree().value()->size(), 5u);

  json::Writer w;
  // `whole` still holds the tree read before z.wav; the leaf Kicks has no children and so no
  // "children" key.
  WriteValue(w, (*whole)->front());
  EXPECT_EQ(w.Take(),
            R"({"segment":"Packs","subpath":"Packs","depth":0,"count":3,"children":[{"segment":"Drums",)"
            R"("subpath":"Packs/Drums","depth":1,"count":3,"children":[{"segment":"Kicks","subpath":)"
            R"("Packs/Drums/Kicks","depth":2,"count":2}]}]})");
}

TEST_F(PathTreeTest, NamesAndSearch) {
  EXPECT_TRUE(db->PathSegmentNames().value().empty());
  EXPECT_EQ(db->CountPathSegments().value(), 0);
  Add("1.wav", "Hits 50%");
  Add("2.wav", "Hits 50%/Hits 50%");
  Add("3.wav", "Hits 500");
  Add("4.wav", "a_b");
  Add("5.wav", "axb");
  Add("6.wav", "axb");
  // Ordered by distinct-sample count, then byte order, so uppercase "Hits 500" precedes "a_b".
  // 2.wav has "Hits 50%" at two depths but counts once.
  EXPECT_EQ(db->PathSegmentNames().value(), (V{"Hits 50%", "axb", "Hits 500", "a_b"}));
  EXPECT_EQ(db->CountPathSegments().value(), 4);
  auto names = [&](std::string_view q, int limit = 10) {
    V out;
    auto found = db->SearchPathSegments(q, limit);
    EXPECT_TRUE(found.has_value());
    if (!found) return out;
    for (const auto& s : *found) out.push_back(s.Segment + ":" + std::to_string(s.Count));
    return out;
  };
  // The query is trimmed and '%' is matched literally, so "Hits 500" is not found.
  EXPECT_EQ(names(" 50% "), (V{"Hits 50%:2"}));
  EXPECT_EQ(names("hits 50"), (V{"Hits 50%:2", "Hits 500:1"}));
  // '_' is literal too, so "axb" does not match.
  EXPECT_EQ(names("a_b"), (V{"a_b:1"}));
  EXPECT_EQ(names("   ").size(), 4u);
  EXPECT_EQ(names("", 2), (V{"Hits 50%:2", "axb:2"}));

  // Adds 600 distinct segments directly onto the lowest sample id, to exceed any limit.
  Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
       "INSERT INTO sample_path_segments(sample_id, depth, segment, subpath) "
       "SELECT (SELECT MIN(id) FROM samples), 5 + i, 'seg' || i, 'seg' || i FROM n");
  // A limit of 0 falls back to 40; larger requests stop at 500.
  EXPECT_EQ(names("", 0).size(), 40u);
  EXPECT_EQ(names("", 1000).size(), 500u);
  // Backslash, '%' and '_' each get a backslash in front: a\%_b becomes a\\\%\_b.
  EXPECT_EQ(likeEscape("a\\%_b"), "a\\\\\\%\\_b");
}

}  // namespace
}  // namespace mt::db
