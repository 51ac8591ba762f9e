#include "services/library/ai_select.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "services/ai/tagger.h"
#include "services/db/test_support.h"
#include "services/library/test_support.h"
#include "testing/fake_provider_server.h"
#include "testing/log_capture.h"

namespace mt::library {
namespace {

using nlohmann::json;
using testsupport::Library;

// Every provider question gets a fixed answer, so the tagger always has a key and a model and its
// requests go to the local server set in UseModel.
class WebKeys : public ai::KeySource {
 public:
  std::string ActiveProvider() const override { return "openai"; }
  std::string ResolveKey(std::string_view) const override { return "key-openai"; }
  std::string ResolveModel(std::string_view) const override { return "tag-model"; }
  std::string ResolveAgentModel(std::string_view) const override { return "agent-model"; }
};

// Keeps lines that contain the prefix anywhere, not only at their start.
std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (l.find(prefix) != std::string::npos) out.push_back(l);
  }
  return out;
}

class AISelect : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.db);
    folder = lib.db->UpsertFolder("/lib").value();
  }
  // A sample at /lib/REL with the given tags.
  int64_t Add(const std::string& rel, const std::vector<std::string>& tags = {}) {
    db::Sample s = db::testsupport::NewSample(folder, "/lib/" + rel, "h", rel);
    EXPECT_TRUE(lib.db->UpsertSample(s));
    for (const auto& t : tags) EXPECT_TRUE(lib.db->TagSampleByName(s.ID, t, "category", 1, "user"));
    return s.ID;
  }
  // Plans come from the fake web API, answering `plans` in order.
  void UseModel(std::initializer_list<std::string> plans) {
    tagger = ai::NewTagger(keys, [](const Context&, const std::string&) { return false; });
    ai::Endpoints e;
    // All three providers point at the same local server, so the choice of provider cannot matter.
    e.anthropic = e.openai = e.gemini = server.BaseURL();
    tagger->SetEndpoints(e);
    for (const auto& p : plans) {
      // Each plan becomes the content of the first choice's message in a response body.
      server.Push({.body = json{{"choices", {{{"message", {{"content", p}}}}}}}.dump()});
    }
    lib.svc->SetTagger(tagger.get());
  }
  AISelectResult Select(const std::string& request, int limit = 0, const std::string& sort_by = "",
                        const std::string& sort_dir = "") {
    AISelectOptions o;
    o.Limit = limit;
    o.SortBy = sort_by;
    o.SortDir = sort_dir;
    auto r = lib.svc->AISelectSamples(request, o);
    EXPECT_TRUE(r) << r.error().Message();
    // On failure the expectation above records the error, and an empty result lets the test carry
    // on.
    return r ? *r : AISelectResult{};
  }
  static std::vector<std::string> Labels(const AISelectResult& r) {
    std::vector<std::string> out;
    // Each attempt becomes its label, a star when selected, a colon and its count, for example
    // Without acoustic constraints*:1.
    for (const auto& a : r.Attempts) out.push_back(a.Label + (a.Selected ? "*" : "") + ":" + std::to_string(a.Count));
    return out;
  }

  Library lib;
  int64_t folder = 0;
  WebKeys keys;
  mt::testing::FakeProviderServer server;
  std::unique_ptr<ai::Tagger> tagger;
  mt::testing::LogCapture log;
};

// A service with no store succeeds and echoes only the query; no planning or querying happens.
TEST_F(AISelect, WithoutDatabaseOnlyTheRequestComesBack) {
  auto svc = NewService(nullptr);
  auto r = svc->AISelectSamples("dark kicks", {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Query, "dark kicks");
  EXPECT_TRUE(r->SampleIDs.empty());
  EXPECT_EQ(r->Count, 0);
  EXPECT_TRUE(r->Attempts.empty());
  EXPECT_FALSE(r->UsedAI);
}

// The heuristic turns zebra into search text. Both relaxed stages equal the exact one for a
// search-only filter and are skipped, so one miss is logged and Filter falls back to the planned
// filter.
TEST_F(AISelect, SearchTextPlanRunsOneStageAndLogsTheMiss) {
  Add("drums/kick_one.wav");
  auto r = Select("zebra");
  EXPECT_FALSE(r.UsedAI);
  EXPECT_EQ(r.Spec.Search, "zebra");
  EXPECT_EQ(Labels(r), (std::vector<std::string>{"Exact plan:0"}));
  EXPECT_TRUE(r.SampleIDs.empty());
  EXPECT_EQ(r.Filter, r.PlannedFilter);
  auto lines = Matching(log.Lines(), "[AISelect]");
  // One line for the stage and one for the final miss.
  ASSERT_EQ(lines.size(), 2u);
  // Limit 0 became 2000, and the sort fields stay empty.
  EXPECT_NE(lines[0].find("[AISelect] query=\"zebra\" source=heuristic stage=\"Exact plan\" count=0 "
                          "filter={FolderID:0 Search:zebra Limit:2000 Offset:0 SortBy: SortDir: Key: Scale: "
                          "KeyScales:[] BPMMin:0 BPMMax:0"),
            std::string::npos)
      << lines[0];
  // TagMode and PathMode read any even though the plan names no tags or folders.
  EXPECT_NE(lines[0].find("IDs:[] Tag: Tags:[] TagMode:any PathSegments:[] PathMode:any}"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[AISelect] query=\"zebra\" source=heuristic no matches after 1 stage(s)"),
            std::string::npos)
      << lines[1];
}

TEST_F(AISelect, LimitsAndDefaultOrder) {
  std::vector<db::Sample> batch;
  for (int i = 0; i < 600; ++i) {
    char name[32];
    // The names run from zap_599 down to zap_000, stored in that order.
    std::snprintf(name, sizeof name, "zap_%03d.wav", 599 - i);
    batch.push_back(db::testsupport::NewSample(folder, std::string("/lib/") + name));
  }
  ASSERT_TRUE(lib.db->UpsertSamples(batch));
  struct Case {
    int limit;
    int want;
  } cases[] = {{0, 600}, {10000, 500}, {3, 3}};
  for (const auto& c : cases) {
    auto r = Select("zap", c.limit);
    EXPECT_EQ(r.Count, c.want) << c.limit;
    EXPECT_EQ(int(r.SampleIDs.size()), c.want) << c.limit;
    // PlannedFilter holds the limit before the query applies its own cap.
    EXPECT_EQ(r.PlannedFilter.Limit, c.limit > 0 ? c.limit : 2000);
    ASSERT_EQ(r.Attempts.size(), 1u);
    EXPECT_TRUE(r.Attempts[0].Selected);
    EXPECT_EQ(r.Attempts[0].Count, c.want);
  }
  // By name ascending when no sort is given: zap_000 was stored last.
  auto r = Select("zap", 1);
  EXPECT_EQ(r.PlannedFilter.SortBy, "");
  ASSERT_EQ(r.SampleIDs.size(), 1u);
  EXPECT_EQ(r.SampleIDs[0], batch.back().ID);
  auto desc = Select("zap", 1, "name", "desc");
  ASSERT_EQ(desc.SampleIDs.size(), 1u);
  // Descending by name, zap_599 comes first, and it was the first sample stored.
  EXPECT_EQ(desc.SampleIDs[0], batch.front().ID);
}

TEST_F(AISelect, ModelPlanIsRelaxedStageByStage) {
  const int64_t kick = Add("drums/kick_dark.wav", {"kick"});
  Add("pads/air.wav", {"pad"});
  const int64_t loop = Add("drums/loop_one.wav");
  UseModel({
      // tags, a key and a brightness bound: the key finds nothing, stage 2 the kick
      R"({"tags": ["kick"], "key": "C", "scale": "minor", "brightnessMax": 900, "notes": "dark"})",
      // two tags that no sample has together, in the drums folder
      R"({"tags": ["kick", "pad"], "tagMode": "all", "pathSegments": ["drums"], "bpmMin": 100})",
      // acoustic bounds only: the relaxed stages would list everything
      R"({"bpmMin": 120, "bpmMax": 130, "loopOnly": true})",
  });
  auto r = Select("dark kick in C minor");
  EXPECT_TRUE(r.UsedAI);
  EXPECT_EQ(r.Spec.Notes, "dark");
  // Only two attempts: once the second stage selects, the third is never queried.
  EXPECT_EQ(Labels(r), (std::vector<std::string>{"Exact plan:0", "Without acoustic constraints*:1"}));
  EXPECT_EQ(r.SampleIDs, std::vector<int64_t>{kick});
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.Filter.Key, "");
  EXPECT_EQ(r.Filter.Tags, std::vector<std::string>{"kick"});
  EXPECT_EQ(r.PlannedFilter.Key, "C");
  EXPECT_EQ(r.PlannedFilter.BrightnessMax, 900);

  // No sample has both kick and pad, so the second stage, which still requires all tags, finds
  // nothing. The third stage keeps only the drums segment and finds kick_dark and loop_one.
  auto folder_only = Select("kick and pad from drums");
  EXPECT_EQ(Labels(folder_only), (std::vector<std::string>{"Exact plan:0", "Without acoustic constraints:0",
                                                           "Folder or text match only*:2"}));
  EXPECT_EQ(folder_only.Count, 2);
  EXPECT_TRUE(folder_only.Filter.Tags.empty());
  EXPECT_EQ(folder_only.Filter.PathSegments, std::vector<std::string>{"drums"});

  // Without the acoustic bounds this plan has no signal left, so both relaxed stages are skipped
  // and only the exact stage runs and misses.
  auto acoustic = Select("loops at 125");
  EXPECT_EQ(Labels(acoustic), (std::vector<std::string>{"Exact plan:0"}));
  EXPECT_EQ(acoustic.Count, 0);
  (void)loop;

  // One line per stage queried, and the miss.
  EXPECT_EQ(Matching(log.Lines(), "source=ai stage=").size(), 6u);
  EXPECT_EQ(Matching(log.Lines(), "no matches after 1 stage(s)").size(), 1u);
}

TEST_F(AISelect, FailedPlannerFallsBackToTheHeuristic) {
  const int64_t kick = Add("drums/kick.wav", {"kick"});
  UseModel({});
  // No plans are queued; a single 500 answer makes the planner fail, and the heuristic plans kick
  // instead.
  server.Push({.status = 500, .body = R"({"error": {"message": "overloaded"}})"});
  auto r = Select("kick");
  EXPECT_FALSE(r.UsedAI);
  EXPECT_EQ(r.SampleIDs, std::vector<int64_t>{kick});
  auto failed = Matching(log.Lines(), "[AISelect] planner failed query=\"kick\"; using heuristic: ");
  EXPECT_EQ(failed.size(), 1u);
  EXPECT_EQ(Matching(log.Lines(), "source=heuristic").size(), 1u);
  // Exactly one request reached the server.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(AISelect, FailedQueryFailsTheCall) {
  Add("drums/kick.wav");
  // With the database closed, the first stage query fails; the call returns that error and logs
  // the failing stage.
  ASSERT_TRUE(lib.db->Close());
  auto r = lib.svc->AISelectSamples("kick", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(Matching(log.Lines(), "[AISelect] query=\"kick\" stage=\"Exact plan\" failed: ").size(), 1u);
}

// Each case changes one field of base. The first five cases change fields the comparison ignores;
// the rest change fields it compares.
TEST(AISelectFilters, SameSelectionComparesCriteriaOnly) {
  db::SampleFilter base;
  base.Search = "kick";
  base.Tags = {"a", "b"};
  struct Case {
    const char* name;
    void (*change)(db::SampleFilter&);
    bool same;
  } cases[] = {
      {"limit", [](db::SampleFilter& f) { f.Limit = 7; }, true},
      {"offset and sort", [](db::SampleFilter& f) { f.Offset = 3, f.SortBy = "bpm", f.SortDir = "desc"; }, true},
      {"folder", [](db::SampleFilter& f) { f.FolderID = 2; }, true},
      {"favourites and ids", [](db::SampleFilter& f) { f.FavoritesOnly = true, f.IDs = {1}; }, true},
      {"key-scale pairs", [](db::SampleFilter& f) { f.KeyScales = {{"C", "major"}}; }, true},
      {"search", [](db::SampleFilter& f) { f.Search = "snare"; }, false},
      {"tag order", [](db::SampleFilter& f) { f.Tags = {"b", "a"}; }, false},
      {"single tag", [](db::SampleFilter& f) { f.Tag = "a"; }, false},
      {"brightness", [](db::SampleFilter& f) { f.BrightnessMin = 1e-9; }, false},
      {"path mode", [](db::SampleFilter& f) { f.PathMode = "all"; }, false},
      {"tag mode", [](db::SampleFilter& f) { f.TagMode = "all"; }, false},
      {"one-shot", [](db::SampleFilter& f) { f.OneShotOnly = true; }, false},
  };
  for (const auto& c : cases) {
    db::SampleFilter other = base;
    c.change(other);
    EXPECT_EQ(sameSelectionFilter(base, other), c.same) << c.name;
  }
  // A tag mode without any tag selects nothing different.
  db::SampleFilter untagged, any_mode;
  any_mode.TagMode = "any";
  EXPECT_TRUE(sameSelectionFilter(untagged, any_mode));

  // Removing the soft constraints leaves base plus its tag mode, which counts here because base
  // has tags.
  db::SampleFilter soft = base;
  soft.Key = "C", soft.BPMMin = 90, soft.LoopOnly = true, soft.TagMode = "all";
  EXPECT_TRUE(sameSelectionFilter(withoutSoftConstraints(soft), [&] {
    db::SampleFilter f = base;
    f.TagMode = "all";
    return f;
  }()));
  db::SampleFilter tags_only;
  tags_only.Tags = {"x"};
  tags_only.BPMMin = 90;
  EXPECT_TRUE(hasPositiveTextSignal(tags_only));
  // The last stage drops the tags, leaving only a BPM bound, and a bound is not a signal.
  EXPECT_FALSE(hasPositiveTextSignal(withoutTaxonomyConstraints(tags_only)));
  db::SampleFilter segments_only;
  segments_only.PathSegments = {"drums"};
  // Folder segments survive the last stage and still count as a signal.
  EXPECT_TRUE(hasPositiveTextSignal(withoutTaxonomyConstraints(segments_only)));
}

TEST(AISelectJSON, ResultKeys) {
  AISelectResult r;
  r.Query = "q";
  r.Attempts.push_back({"Exact plan", {}, 0, false});
  mt::json::Writer w;
  w.Value(r);
  json j = json::parse(w.Take());
  EXPECT_EQ(j["sampleIds"], nullptr);
  EXPECT_EQ(j["usedAI"], false);
  EXPECT_EQ(j["spec"]["tags"], nullptr);
  EXPECT_EQ(j["spec"]["notes"], "");
  EXPECT_EQ(j["attempts"][0]["label"], "Exact plan");
  EXPECT_EQ(j["attempts"][0]["filter"]["limit"], 0);
  EXPECT_EQ(j["attempts"][0]["selected"], false);
  // Eight top-level keys. An empty sampleIds is null, and an empty spec has null tags but an empty
  // notes string.
  EXPECT_EQ(j.size(), 8u);

  AISelectOptions o;
  ASSERT_TRUE(FromJSON(json::parse(R"({"limit": 5, "sortBy": "bpm", "sortDir": "desc"})"), o));
  EXPECT_EQ(o.Limit, 5);
  EXPECT_EQ(o.SortBy, "bpm");
  // A field of the wrong type fails with an error instead of throwing, and a value that is not an
  // object fails before any field is read.
  EXPECT_FALSE(FromJSON(json::parse(R"({"limit": "five"})"), o));
  EXPECT_FALSE(FromJSON(json::parse("[]"), o));
}

}  // namespace
}  // namespace mt::library
