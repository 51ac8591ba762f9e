/*
 * Tests the tag layer of DB against the library fixture. Covered: creating and assigning tags,
 * batch AI tagging and its rollback, filtered listings, the rolled-up tree, cycle checks on moves,
 * taxonomy seeding, folding of legacy tags, statistics, the pending-tagging queue and the JSON
 * form of tag nodes. Most assertions read rows back with plain SQL through the fixture helpers, so
 * they check what was stored rather than what DB reports.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/json.h"
#include "base/strings.h"
#include "services/ai/taxonomy.h"
#include "services/db/query_fixture.h"

namespace mt::db {
namespace {

using testsupport::QueryInt;
using testsupport::ReaderInt;
using V = std::vector<std::string>;

class Tags : public testsupport::Library {
 protected:
  std::string Row(const std::string& sql) {
    auto lease = db->reader();
    auto rows = testsupport::QueryTexts(**lease, sql);
    return rows.empty() ? "<none>" : rows.front();
  }
  int64_t Count(const std::string& sql) { return ReaderInt(*db, sql); }
  // Renders one sample's links as name/group/source/confidence, ordered by name then group and
  // joined by commas. A NULL group shows as '-'.
  std::string Assignments(int64_t sample) {
    auto lease = db->reader();
    return strings::Join(testsupport::QueryTexts(
                    **lease, "SELECT t.name || '/' || COALESCE(t.tgroup,'-') || '/' || st.source || '/' || st.confidence "
                             "FROM sample_tags st JOIN tags t ON t.id = st.tag_id WHERE st.sample_id = " +
                                 std::to_string(sample) + " ORDER BY t.name, t.tgroup"),
                ",");
  }
};

// (name, group) is the identity. The same name in another group is a new tag. A repeat call
// returns the first id and leaves its source alone. An empty group is stored as '' rather than
// NULL.
TEST_F(Tags, UpsertTagFindsOrCreates) {
  auto a = db->UpsertTag("warm", "character", "");
  auto b = db->UpsertTag("warm", "descriptive", "ai");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(db->UpsertTag("warm", "character", "ai").value(), *a);
  EXPECT_EQ(Row("SELECT source FROM tags WHERE id = " + std::to_string(*a)), "manual");
  auto e = db->UpsertTag("loose", "", "");
  ASSERT_TRUE(e);
  EXPECT_EQ(Row("SELECT quote(tgroup) FROM tags WHERE id = " + std::to_string(*e)), "''");

  int64_t s = Add("a.wav");
  ASSERT_TRUE(db->TagSampleByName(s, "warm", "character", 0.4, ""));
  ASSERT_TRUE(db->TagSample(s, *a, 0.7, "ai"));
  // The second assignment of the same tag replaced confidence and source instead of adding a row.
  EXPECT_EQ(Assignments(s), "warm/character/ai/0.7");
  // Assigning an unknown tag fails, while removing an unknown link succeeds.
  EXPECT_FALSE(db->TagSample(s, 99999, 1, ""));
  ASSERT_TRUE(db->UntagSample(s, *a));
  ASSERT_TRUE(db->UntagSample(s, 99999));
  EXPECT_EQ(Assignments(s), "");
}

TEST_F(Tags, BatchReplacesOnlyAIAssignments) {
  int64_t s1 = Add("a.wav", "", "analyzed_at = 1");
  int64_t s2 = Add("b.wav", "", "analyzed_at = 1");
  ASSERT_TRUE(db->TagSampleByName(s1, "mine", "descriptive", 1, "manual"));
  ASSERT_TRUE(db->TagSampleByName(s1, "old", "mood", 0.9, "ai"));
  ASSERT_TRUE(db->TagSampleByName(s1, "kick", "category", 0.5, "auto"));
  ASSERT_TRUE(db->ApplyAITagsBatch({}));

  // s1 starts with a manual, an 'ai' and an 'auto' link. The batch should drop 'old', turn the
  // 'auto' kick into 'ai' 0.9, add warm, and store free with source manual. It should still stamp
  // s2 despite its empty tag list.
  std::vector<AITagResult> batch = {
      {s1, {{"kick", "category", 0.9, "ai"}, {"warm", "character", 0.8, "ai"}, {"free", "descriptive", 0.6, ""}}},
      {s2, {}},
  };
  ASSERT_TRUE(db->ApplyAITagsBatch(batch));
  EXPECT_EQ(Assignments(s1), "free/descriptive/manual/0.6,kick/category/ai/0.9,mine/descriptive/manual/1.0,"
                             "warm/character/ai/0.8");
  EXPECT_EQ(Row("SELECT source FROM tags WHERE name = 'free'"), "manual");
  // Both samples are stamped, with one shared time.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM samples WHERE ai_tagged_at IS NOT NULL"), 2);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT ai_tagged_at) FROM samples"), 1);
  {
    std::lock_guard lock(db->tagIDMu);
    EXPECT_EQ(db->tagIDCache.size(), 3u);  // kick was known before, but not to the cache
    EXPECT_TRUE(db->tagIDCache.contains(tagCacheKey("warm", "character")));
    EXPECT_FALSE(db->tagIDCache.contains(tagCacheKey("warm", "descriptive")));
  }
  // A re-tag drops the old "ai" rows and keeps the "manual" one it wrote.
  ASSERT_TRUE(db->ApplyAITagsBatch(std::vector<AITagResult>{{s1, {}}}));
  EXPECT_EQ(Assignments(s1), "free/descriptive/manual/0.6,mine/descriptive/manual/1.0");
}

// The missing sample fails only at the second result, after s1's new tag and link were written.
// The checks below show the whole transaction was undone and the cache left empty.
TEST_F(Tags, FailingBatchLeavesNothing) {
  int64_t s1 = Add("a.wav", "", "analyzed_at = 1");
  std::vector<AITagResult> batch = {
      {s1, {{"brand-new", "mood", 0.9, "ai"}}},
      {987654, {{"other-new", "mood", 0.9, "ai"}}},  // no such sample: the reference fails
  };
  auto r = db->ApplyAITagsBatch(batch);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("FOREIGN KEY"), std::string::npos) << r.error().Message();
  EXPECT_EQ(Assignments(s1), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tags WHERE name IN ('brand-new', 'other-new')"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM samples WHERE ai_tagged_at IS NOT NULL"), 0);
  std::lock_guard lock(db->tagIDMu);
  EXPECT_TRUE(db->tagIDCache.empty());
}

TEST_F(Tags, ListingsCountWithinTheFilter) {
  int64_t a = Add("a.wav", "Drums", "is_loop = 1");
  int64_t b = Add("b.wav", "Keys");
  ASSERT_TRUE(db->TagSampleByName(a, "dark", "mood", 1, ""));
  ASSERT_TRUE(db->TagSampleByName(b, "dark", "mood", 1, ""));
  ASSERT_TRUE(db->TagSampleByName(a, "punchy", "character", 1, ""));
  ASSERT_TRUE(db->UpsertTag("unused", "", ""));
  ASSERT_TRUE(db->CreateTag("legacy", "", "", "", "", std::nullopt));
  Exec("UPDATE tags SET tgroup = NULL WHERE name = 'legacy'");

  auto all = db->ListTags();
  ASSERT_TRUE(all);
  V order;
  for (const auto& t : **all) order.push_back(t.Name + ":" + t.Group + ":" + std::to_string(t.Count));
  // Ordering by group then name puts the NULL group before ''. Unused tags count 0, and dark has
  // two samples.
  EXPECT_EQ(order, (V{"legacy::0", "unused::0", "punchy:character:1", "dark:mood:2"}));

  SampleFilter loops;
  loops.LoopOnly = true;
  loops.Tags = {"nothing"};  // tag criteria are ignored
  loops.Limit = 1;
  auto filtered = db->ListTagsFiltered(loops);
  ASSERT_TRUE(filtered);
  order.clear();
  for (const auto& t : *filtered) order.push_back(t.Name + ":" + std::to_string(t.Count));
  // Only the loop sample counts, so dark drops to 1. The ignored tag criterion and the cleared
  // limit still let all four tags through.
  EXPECT_EQ(order, (V{"legacy:0", "unused:0", "punchy:1", "dark:1"}));
  // The cached unfiltered listing equals a direct unfiltered call.
  EXPECT_EQ(db->ListTagsFiltered(SampleFilter{}).value(), **all);
}

TEST_F(Tags, TreeRollsUpAndSorts) {
  auto tag = [&](const char* name, int samples, std::optional<int64_t> parent) {
    int64_t id = db->CreateTag(name, "g", "", "", "", parent).value();
    for (int i = 0; i < samples; ++i) {
      int64_t s = Add(std::string(name) + std::to_string(i) + ".wav");
      EXPECT_TRUE(db->TagSample(s, id, 1, ""));
    }
    return id;
  };
  int64_t parent = tag("parent", 0, std::nullopt);
  tag("c3", 3, parent);
  int64_t c2 = tag("c2", 2, parent);
  tag("grand", 1, c2);
  tag("beta", 4, std::nullopt);
  tag("alpha", 4, std::nullopt);
  int64_t gone = tag("gone", 0, std::nullopt);
  tag("orphan", 1, gone);
  int64_t loop1 = tag("loop1", 1, std::nullopt);
  int64_t loop2 = tag("loop2", 1, loop1);
  Exec("UPDATE tags SET parent_id = " + std::to_string(loop2) + " WHERE id = " + std::to_string(loop1));
  Exec("DELETE FROM tags WHERE id = " + std::to_string(gone));

  auto tree = db->ListTagTree();
  ASSERT_TRUE(tree);
  std::function<std::string(const std::vector<TagNode>&)> render = [&](const std::vector<TagNode>& nodes) {
    std::string out;
    for (const auto& n : nodes) {
      if (!out.empty()) out += " ";
      out += n.T.Name + "=" + std::to_string(n.RollupCount);
      if (!n.Children.empty()) out += "(" + render(n.Children) + ")";
    }
    return out;
  };
  // Rollup adds the descendants' counts: c2 = 2 + 1 = 3 and parent = 0 + 3 + 3 = 6. Siblings run
  // by rollup descending, then by name (alpha before beta, c2 before c3). orphan, whose parent was
  // deleted, shows at the root, and the loop1/loop2 cycle is left out.
  EXPECT_EQ(render(*tree), "parent=6(c2=3(grand=1) c3=3) alpha=4 beta=4 orphan=1");
}

TEST_F(Tags, MoveTagRefusesCycles) {
  int64_t a = db->CreateTag("a", "g", "", "", "", std::nullopt).value();
  int64_t b = db->CreateTag("b", "g", "", "", "", a).value();
  int64_t c = db->CreateTag("c", "g", "", "", "", b).value();
  // Moving a under itself, its child or its grandchild is refused.
  for (int64_t target : {a, b, c}) {
    auto r = db->MoveTag(a, target);
    ASSERT_FALSE(r) << target;
    EXPECT_TRUE(r.error().Is(kTagCycle));
  }
  ASSERT_TRUE(db->MoveTag(c, a));
  ASSERT_TRUE(db->MoveTag(b, std::nullopt));
  ASSERT_TRUE(db->MoveTag(a, b));
  // Moving an id that has no tag reports success.
  ASSERT_TRUE(db->MoveTag(12345, a));
  EXPECT_EQ(Row("SELECT COALESCE(parent_id, 0) FROM tags WHERE name = 'b'"), "0");
  EXPECT_EQ(Row("SELECT parent_id FROM tags WHERE name = 'a'"), std::to_string(b));
}

TEST_F(Tags, CreateTagUpdatesColourKindAndParent) {
  int64_t p = db->CreateTag("p", "g", "", "", "", std::nullopt).value();
  int64_t t = db->CreateTag("t", "g", "ai", "#111111", "common", p).value();
  // Recreating (t, g) returns the same id. The empty colour and absent parent leave the stored
  // ones, and the source stays 'ai', but the empty kind is stored as 'user'.
  EXPECT_EQ(db->CreateTag("t", "g", "manual", "", "", std::nullopt).value(), t);
  EXPECT_EQ(Row("SELECT source || ' ' || color || ' ' || kind || ' ' || parent_id FROM tags WHERE id = " +
                std::to_string(t)),
            "ai #111111 user " + std::to_string(p));
  // An empty colour is stored as NULL, and an unknown id still succeeds.
  ASSERT_TRUE(db->SetTagColor(t, ""));
  EXPECT_EQ(Row("SELECT quote(color) FROM tags WHERE id = " + std::to_string(t)), "NULL");
  ASSERT_TRUE(db->SetTagColor(99999, "#fff"));
}

TEST_F(Tags, SeedingRestoresTheTaxonomyTree) {
  ASSERT_TRUE(db->SeedAutoTagTree());
  const auto& tax = ai::tagTaxonomy();
  const auto& dim = tax.front();
  const auto& top = dim.Terms.front();
  ASSERT_FALSE(top.Children.empty());
  const auto& child = top.Children.front();
  size_t terms = ai::AllTermNames().size();
  // One 'auto' row exists per taxonomy term name.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tags WHERE source = 'auto'"), static_cast<int64_t>(terms));
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  const std::string top_id = Row("SELECT id FROM tags WHERE name = " + q(top.Name) + " AND tgroup = " + q(dim.Name));
  const std::string child_row = "SELECT color || ' ' || kind || ' ' || parent_id || ' ' || label FROM tags WHERE name = " +
                                q(child.Name) + " AND tgroup = " + q(dim.Name);
  const std::string child_label = child.Label.empty() ? child.Name : child.Label;
  // A child carries its dimension's colour and kind, its parent term's id, and its label, or its
  // name when it has no label.
  EXPECT_EQ(Row(child_row), dim.Color + " " + dim.Kind + " " + top_id + " " + child_label);
  EXPECT_EQ(Row("SELECT COUNT(*) FROM tags WHERE parent_id IS NULL AND source = 'auto' AND tgroup = " + q(dim.Name)),
            std::to_string(dim.Terms.size()));

  // User changes: colour and kind come back, a top term keeps its user parent.
  int64_t mine = db->CreateTag("mine", "descriptive", "", "", "", std::nullopt).value();
  Exec("UPDATE tags SET color = '#000000', kind = 'user', parent_id = NULL, label = 'X' WHERE name = " +
       q(child.Name) + " AND tgroup = " + q(dim.Name));
  Exec("UPDATE tags SET parent_id = " + std::to_string(mine) + ", source = 'manual' WHERE id = " + top_id);
  // Reseeding also restores the child's label. The top term keeps its manual source and user
  // parent because the source and a NULL parent are never written over an existing row.
  ASSERT_TRUE(db->SeedAutoTagTree());
  EXPECT_EQ(Row(child_row), dim.Color + " " + dim.Kind + " " + top_id + " " + child_label);
  EXPECT_EQ(Row("SELECT parent_id || ' ' || source FROM tags WHERE id = " + top_id),
            std::to_string(mine) + " manual");
  // Reseeding added no rows: the table holds the terms plus mine.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tags"), static_cast<int64_t>(terms) + 1);
}

TEST_F(Tags, LegacyTagsFoldIntoTheTaxonomy) {
  ASSERT_TRUE(db->SeedAutoTagTree());
  int64_t s1 = Add("a.wav"), s2 = Add("b.wav");
  int64_t kick = db->UpsertTag("kick", "category", "").value();
  ASSERT_TRUE(db->TagSample(s1, kick, 0.5, "auto"));
  // Per the expected rows below, bd and BD fold into kick. s1 keeps kick's 'auto' source with the
  // higher 0.9, and s2's link moves over as 'ai' 0.3.
  ASSERT_TRUE(db->TagSampleByName(s1, "bd", "", 0.9, "manual"));
  ASSERT_TRUE(db->TagSampleByName(s2, "BD", "ai", 0.3, "ai"));
  // The ungrouped wobbly merges into the descriptive wobbly. zzfoo has no counterpart, so it moves
  // into descriptive as a user tag.
  ASSERT_TRUE(db->TagSampleByName(s2, "wobbly", "", 1, ""));
  ASSERT_TRUE(db->TagSampleByName(s1, "wobbly", "descriptive", 0.2, "ai"));
  ASSERT_TRUE(db->TagSampleByName(s1, "zzfoo", "", 1, ""));
  ASSERT_TRUE(db->TagSampleByName(s1, "kept", "mood", 1, ""));
  {
    std::lock_guard lock(db->tagIDMu);
    // A stale entry, to show that migration clears the cache.
    db->tagIDCache["x"] = 1;
  }
  auto n = db->MigrateLegacyTags();
  ASSERT_TRUE(n) << n.error().Message();
  // Four tags are folded: bd, BD, wobbly and zzfoo. kept already has a group.
  EXPECT_EQ(*n, 4);
  EXPECT_EQ(Assignments(s1), "kept/mood/manual/1.0,kick/category/auto/0.9,wobbly/descriptive/ai/0.2,"
                             "zzfoo/descriptive/manual/1.0");
  EXPECT_EQ(Assignments(s2), "kick/category/ai/0.3,wobbly/descriptive/manual/1.0");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tags WHERE tgroup IS NULL OR tgroup IN ('', 'ai')"), 0);
  EXPECT_EQ(Row("SELECT kind FROM tags WHERE name = 'zzfoo'"), "user");
  {
    std::lock_guard lock(db->tagIDMu);
    EXPECT_TRUE(db->tagIDCache.empty());
  }
  // No legacy tags remain, so a second run does nothing.
  EXPECT_EQ(db->MigrateLegacyTags().value(), 0);
}

TEST_F(Tags, StatsAndPendingQueue) {
  int64_t s1 = Add("a.wav", "", "analyzed_at = 1, bpm = 0, rms = 0.2, is_loop = 1, musical_key = ''");
  int64_t s2 = Add("b.wav", "", "analyzed_at = 1, duration = 1.5, scale = 'minor'");
  Add("c.wav");
  Add("d.wav", "", "analyzed_at = 1, ai_tagged_at = 5");
  ASSERT_TRUE(db->TagSampleByName(s1, "dark", "mood", 0.5, "ai"));
  ASSERT_TRUE(db->TagSampleByName(s2, "dark", "mood", 1.0, ""));
  ASSERT_TRUE(db->TagSampleByName(s2, "free", "", 1.0, ""));
  ASSERT_TRUE(db->UpsertTag("idle", "mood", "auto"));

  auto stats = db->GetTagStats();
  ASSERT_TRUE(stats);
  json::Writer w;
  WriteValue(w, **stats);
  std::string text = w.Take();
  // dark has two samples with mean confidence (0.5 + 1.0) / 2 = 0.75 and one link per source; the
  // empty source is counted as manual.
  EXPECT_NE(text.find(R"("name":"dark","group":"mood","source":"ai","count":2,"avgConf":0.75,"bySource":{"ai":1,"manual":1}})"),
            std::string::npos) << text;
  EXPECT_NE(text.find(R"("name":"idle","group":"mood","source":"auto","count":0,"avgConf":0,"bySource":{}})"),
            std::string::npos) << text;
  // Three tags and three links in all. free's empty group reports under "", and idle, with no
  // links, adds no group.
  EXPECT_NE(text.find(R"("sourceTotals":{"ai":1,"manual":2},"totalTags":3,"totalRel":3,"groupSamples":{"":1,"mood":2}})"),
            std::string::npos) << text;

  // c.wav is not analyzed and d.wav is already tagged, which leaves s1 and s2.
  EXPECT_EQ(db->CountPendingAITag().value(), 2);
  auto pending = db->PendingAITag(0);
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->size(), 2u);
  const Sample& a = (*pending)[0];
  EXPECT_EQ(a.ID, s1);
  // duration reads as 0, bpm 0 is dropped as non-positive, and the empty key stays unset.
  EXPECT_EQ(a.Duration, 0.0);
  EXPECT_FALSE(a.BPM.has_value());
  EXPECT_FALSE(a.Key.has_value());
  EXPECT_EQ(a.RMS, 0.2);
  EXPECT_EQ(a.IsLoop, true);
  EXPECT_EQ((*pending)[1].IsLoop, false);
  EXPECT_EQ((*pending)[1].Scale, "minor");
  EXPECT_EQ(db->PendingAITag(1).value().size(), 1u);
  ASSERT_TRUE(db->MarkAITagged(s1));
  EXPECT_EQ(db->CountPendingAITag().value(), 1);

  auto plan = Plan("SELECT id FROM samples WHERE analyzed_at IS NOT NULL AND ai_tagged_at IS NULL ORDER BY id LIMIT 200");
  // The pending query must not scan the whole samples table.
  EXPECT_FALSE(testsupport::FullScanOfSamples(plan)) << ::testing::PrintToString(plan);
}

TEST(TagJSON, RecordsOmitWhatTheyShould) {
  // The leaf's empty label and colour, the root's absent parent and the leaf's empty children are
  // all omitted.
  TagNode leaf{{2, "kick", "", "category", "auto", 3, 1, "", "category"}, 3, {}};
  TagNode root{{1, "drums", "Drums", "category", "auto", 0, std::nullopt, "#ef5350", "category"}, 3, {leaf}};
  json::Writer w;
  WriteValue(w, root);
  EXPECT_EQ(w.Take(),
            R"({"id":1,"name":"drums","label":"Drums","group":"category","source":"auto","count":0,"color":"#ef5350",)"
            R"("kind":"category","rollupCount":3,"children":[{"id":2,"name":"kick","group":"category","source":"auto",)"
            R"("count":3,"parentId":1,"kind":"category","rollupCount":3}]})");
}

}  // namespace
}  // namespace mt::db
