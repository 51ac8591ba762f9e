#include "services/ai/tag_reply.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/ai/lenient_json.h"

namespace mt::ai {
namespace {

using Tags = std::vector<ValidatedTag>;

// Results of a JSON object come in no particular order.
Tags Sorted(Tags t) {
  std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return t;
}

TEST(ParseTagResult, TheTaxonomyDecidesEachWordsGroup) {
  EXPECT_EQ(Sorted(parseTagResult(R"({"genre": ["Kick", "hh"], "descriptive": ["wonky"]})")),
            (Tags{{"hihat", "category"}, {"kick", "category"}, {"wonky", "descriptive"}}));
}

TEST(ParseTagResult, ProseAndFencesAroundTheObjectAreIgnored) {
  const std::string bare = R"({"category": ["kick"], "mood": ["dark", "hard"]})";
  const Tags want = Sorted(parseTagResult(bare));
  ASSERT_EQ(want.size(), 3u);
  EXPECT_EQ(Sorted(parseTagResult("Sure! Here you go:\n```json\n" + bare + "\n```\nEnjoy.")),
            want);
}

TEST(ParseTagResult, WordsAreCleanedAndFiltered) {
  const std::string long_word(41, 'x');
  const std::string just_fits(40, 'y');
  EXPECT_EQ(Sorted(parseTagResult(R"({"category": ["  'KICK' ", "kck", "[snare]", "", ")" +
                                  long_word + R"(", ")" + just_fits + R"("], "x": null})")),
            (Tags{{"kick", "category"}, {"snare", "category"}, {just_fits, "descriptive"}}));
}

TEST(ParseTagResult, ListsWithoutAnObject) {
  struct Case {
    const char* reply;
    Tags want;
  };
  const Case cases[] = {
      // A JSON array of strings, with free words.
      {R"(tags: ["kick", "Wonky", "kick"])", {{"kick", "category"}, {"wonky", "descriptive"}}},
      // A plain list of terms, by commas and lines.
      {"kick, dark\nreverb", {{"kick", "category"}, {"dark", "character"}, {"reverb", "effect"}}},
      // Prose gives nothing: its pieces are sentences, not terms.
      {"I think this is a kick, with some reverb.", {}},
      {"Sorry, I cannot classify this sample.", {}},
      // A cut-off object is not a list either.
      {R"({"genre": ["techno", "house")", {}},
      // An object with a value that is no list of strings is not a tag object.
      {R"({"genre": "techno"})", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTagResult(c.reply), c.want) << c.reply;
}

TEST(Normalize, LowersTrimsAndDropsRepeatsInOrder) {
  EXPECT_EQ(normalize({" B ", "\"a\"", "b", "[]", std::string(41, 'z'), "C"}),
            (std::vector<std::string>{"b", "a", "c"}));
}

TEST(LenientJson, SliceOuter) {
  EXPECT_EQ(SliceOuter("x {\"a\": {\"b\": 1}} y", '{', '}'), "{\"a\": {\"b\": 1}}");
  EXPECT_EQ(SliceOuter("} {", '{', '}'), std::nullopt);
  EXPECT_EQ(SliceOuter("no json", '{', '}'), std::nullopt);
  EXPECT_EQ(SliceOuter("[1] and [2]", '[', ']'), "[1] and [2]");
}

TEST(LenientJson, FirstBalancedObject) {
  struct Case {
    const char* text;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {R"(thought {"a": {"b": 1}} then {"c": 2})", R"({"a": {"b": 1}})"},
      {R"({"s": "a } brace", "t": "q\"}"} tail)", R"({"s": "a } brace", "t": "q\"}"})"},
      {R"({"s": "back\\"} x)", R"({"s": "back\\"})"},
      {R"({"open": [)", std::nullopt},
      {"nothing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstBalancedObject(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace mt::ai
