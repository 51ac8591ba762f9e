/*
 * Tests keyword selection over a small mixed-case vocabulary, the vocabulary-matching helpers, and
 * reply parsing followed by sanitising. They also check the prompt's tag cap and the full model
 * path, with and without an active provider.
 */
#include "services/ai/selection_planner.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "services/ai/tagger_fixture.h"
#include "services/ai/vocabulary_match.h"

namespace mt::ai {
namespace {

// The order of tags is open, so results are compared as sets.
std::set<std::string> AsSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// The entries mix letter cases, include a multi-word tag and a multi-word segment, and "kick" is
// both a tag and a category.
Vocabulary Vocab() {
  Vocabulary v;
  v.Tags = {"dark", "warm", "pad", "lo-fi", "Hip Hop", "kick"};
  v.PathSegments = {"Drums", "Vocal Chops"};
  v.Categories = {"snare", "kick"};
  return v;
}

TEST(HeuristicSelection, Cases) {
  struct Case {
    const char* request;
    std::set<std::string> tags;  // order is open
    std::set<std::string> segments;
    double brightness_min, brightness_max;
    bool loop, one_shot;
    const char* search;
  };
  // "warm pad loops" yields two tags, a 900 bound from "warm" and the loop flag. "lofi beats"
  // matches nothing, because "lofi" is not "lo-fi", so it falls back to search. "airy bright
  // drums, dark" sets both brightness bounds at once.
  const Case cases[] = {
      {"warm pad loops", {"warm", "pad"}, {}, 0, 900, true, false, ""},
      {"one shot snares", {}, {}, 0, 0, false, true, "one shot snares"},
      {"snare hits", {"snare"}, {}, 0, 0, false, true, ""},  // a category only
      {"  Glassy Textures ", {}, {}, 0, 0, false, false, "Glassy Textures"},
      {"lofi beats", {}, {}, 0, 0, false, false, "lofi beats"},
      {"lo fi hip-hop vocal chops", {"lo-fi", "Hip Hop"}, {"Vocal Chops"}, 0, 0, false, false, ""},
      {"airy bright drums, dark", {"dark"}, {"Drums"}, 4000, 900, false, false, ""},
      {"kick loop one shot", {"kick"}, {}, 0, 0, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const SelectionSpec s = HeuristicSelection(c.request, Vocab());
    EXPECT_EQ(AsSet(s.Tags), c.tags);
    // A set hides duplicates, so the size is compared as well.
    EXPECT_EQ(s.Tags.size(), c.tags.size());
    EXPECT_EQ(AsSet(s.PathSegments), c.segments);
    EXPECT_EQ(s.BrightnessMin, c.brightness_min);
    EXPECT_EQ(s.BrightnessMax, c.brightness_max);
    EXPECT_EQ(s.LoopOnly, c.loop);
    EXPECT_EQ(s.OneShotOnly, c.one_shot);
    EXPECT_EQ(s.Search, c.search);
    EXPECT_EQ(s.TagMode, "any");
    EXPECT_EQ(s.PathMode, "any");
    EXPECT_EQ(s.Notes, "keyword match (no AI provider)");
  }
}

TEST(VocabularyMatch, FilterAndCanonicalForms) {
  // Unknown and empty names are dropped, and "Dark"/"dark" collapse to one entry. " warm " matches
  // both "Warm" and "WARM "; the later one wins, trimmed to "WARM".
  EXPECT_EQ(filterToVocabulary({"Dark", " warm ", "glassy", "dark", ""}, {"dark", "Warm", "WARM "}),
            (std::vector<std::string>{"dark", "WARM"}));  // the last case-duplicate wins
  // With two entries differing only in case, the first one, "Warm", is returned. An unknown value
  // comes back as given.
  EXPECT_EQ(canonicalVocabularyValue("WARM", {"Warm", "warm"}), "Warm");
  EXPECT_EQ(canonicalVocabularyValue("x", {"Warm"}), "x");
  EXPECT_EQ(normMode(" ALL "), "all");
  EXPECT_EQ(normMode("both"), "any");
}

TEST(SelectionReply, ParseAndSanitize) {
  Vocabulary v = Vocab();
  // With 6 base tags plus 500 more, tag450 lies beyond the prompt's 400-tag cap.
  for (int i = 0; i < 500; ++i) v.Tags.push_back("tag" + std::to_string(i));
  auto spec = parseSelectionSpec(
      "Sure!\n{\"tags\":[\"Dark\",\"Warm\",\"glassy\",\"tag450\"],\"tagMode\":\"ALL \","
      "\"pathSegments\":[\"drums\"],\"pathMode\":\"both\",\"scale\":\" Minor\",\"key\":\" A \","
      "\"loopOnly\":true,\"oneShotOnly\":true,\"bpmMin\":120,\"extra\":1}\nEnjoy.");
  ASSERT_TRUE(spec.has_value()) << spec.error().Message();
  const SelectionSpec s = sanitizeSpec(v, *spec);
  EXPECT_EQ(s.Tags, (std::vector<std::string>{"dark", "warm", "tag450"}));
  EXPECT_EQ(s.PathSegments, (std::vector<std::string>{"Drums"}));
  EXPECT_EQ(s.TagMode, "all");
  EXPECT_EQ(s.PathMode, "any");
  EXPECT_EQ(s.Scale, "minor");
  EXPECT_EQ(s.Key, "A");
  EXPECT_FALSE(s.LoopOnly);
  EXPECT_FALSE(s.OneShotOnly);
  EXPECT_EQ(s.BPMMin, 120);
  // The prompt shows only the first 400 tags.
  const std::string p = buildSelectionPrompt("x", v);
  // 6 base tags plus tag0 through tag393 make exactly 400, so tag393 is the last tag in the
  // prompt.
  EXPECT_NE(p.find("tag392, tag393\n\n"), std::string::npos);
  EXPECT_EQ(p.find("tag394"), std::string::npos);
  EXPECT_NE(p.find("Categories (for reference): snare, kick\n\n"), std::string::npos);
  EXPECT_TRUE(p.ends_with("Available folders: Drums, Vocal Chops\n\nUser request: \"x\"\n"));

  struct Bad {
    const char* reply;
    const char* error;
  };
  const Bad bad[] = {
      {"no braces", "no JSON object in LLM response"},
      {"} {", "no JSON object in LLM response"},
      {R"({"bpmMin":"120"})", "parse selection JSON: cannot read \"bpmMin\": a string is not a number"},
      {R"({"tags":"dark"})", "parse selection JSON: cannot read \"tags\": a string is not a list of texts"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.reply);
    auto got = parseSelectionSpec(b.reply);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), b.error);
  }
}

class PlannerTest : public testfix::TaggerFixture {};

TEST_F(PlannerTest, PlanSelectionWithAndWithoutAModel) {
  auto tagger = MakeWeb("openai");
  Answer("openai", {R"({"tags":["Dark","other"],"notes":"moody"})"});
  auto spec = tagger->PlanSelection(Background(), "moody stuff", Vocab());
  ASSERT_TRUE(spec.has_value()) << spec.error().Message();
  // "Dark" takes the vocabulary's spelling "dark", and "other" is dropped.
  EXPECT_EQ(spec->Tags, (std::vector<std::string>{"dark"}));
  EXPECT_EQ(spec->Notes, "moody");
  // Clearing the active key leaves Make() with no provider, so planning fails with kNoProvider
  // instead of falling back to keywords.
  keys_.active = "";
  auto none = Make()->PlanSelection(Background(), "moody stuff", Vocab());
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().Is(kNoProvider));
}

}  // namespace
}  // namespace mt::ai
