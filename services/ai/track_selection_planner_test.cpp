/*
 * Exercises the planner both ways. The heuristic path is checked on tempo, year, key and energy
 * patterns and on tag, genre, favourites and search words. Parsing plus sanitizing is checked on
 * fixed replies. The model path runs through TaggerFixture, which answers the web request with a
 * canned reply.
 */
#include "services/ai/track_selection_planner.h"

#include <set>

#include <gtest/gtest.h>

#include "services/ai/tagger_fixture.h"

namespace mt::ai {
namespace {

// The mixed-case tag "Hypnotic" and the blank genre check that matches return the list's own form
// and that blank entries are skipped.
TrackVocabulary Vocab() {
  TrackVocabulary v;
  v.Tags = {"dark", "uk-garage", "Hypnotic", "acid"};
  v.Genres = {"Techno", "Deep House", "  "};
  v.Artists = {"Someone"};
  return v;
}

TEST(HeuristicTrackSelection, PatternsAndWords) {
  struct Case {
    const char* request;
    double bpm_min, bpm_max;
    int year_min, year_max;
    const char* key;
    const char* scale;
    int energy_min, energy_max;
  };
  // The cases include a reversed range with an en dash, a bare number with no unit, two-digit
  // decades on both sides of the 30 cut-off, and a note letter glued to a preceding letter.
  const Case cases[] = {
      {"120-128 bpm", 120, 128, 0, 0, "", "", 0, 0},
      {"128–120 bpm", 120, 128, 0, 0, "", "", 0, 0},
      {"120 to 128 beats", 120, 128, 0, 0, "", "", 0, 0},
      {"around 124 bpm", 120, 128, 0, 0, "", "", 0, 0},
      {"124 please", 0, 0, 0, 0, "", "", 0, 0},
      {"90s", 0, 0, 1990, 1999, "", "", 0, 0},
      {"2010s", 0, 0, 2010, 2019, "", "", 0, 0},
      {"00s", 0, 0, 2000, 2009, "", "", 0, 0},
      {"20s", 0, 0, 2020, 2029, "", "", 0, 0},
      {"30s", 0, 0, 1930, 1939, "", "", 0, 0},
      {"1999 to 1995", 0, 0, 1995, 1999, "", "", 0, 0},
      {"from 1997 only", 0, 0, 1997, 1997, "", "", 0, 0},
      {"f# minor", 0, 0, 0, 0, "F#", "minor", 0, 0},
      {"bb maj", 0, 0, 0, 0, "Bb", "major", 0, 0},
      {"a♭ m", 0, 0, 0, 0, "Ab", "minor", 0, 0},
      {"something in e major please", 0, 0, 0, 0, "E", "major", 0, 0},
      {"xa minor", 0, 0, 0, 0, "", "", 0, 0},
      {"peak time bangers", 0, 0, 0, 0, "", "", 7, 0},
      {"warmup", 0, 0, 0, 0, "", "", 0, 4},
      {"warm but peak", 0, 0, 0, 0, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const TrackSelectionSpec s = HeuristicTrackSelection(c.request, Vocab());
    EXPECT_EQ(s.BPMMin, c.bpm_min);
    EXPECT_EQ(s.BPMMax, c.bpm_max);
    EXPECT_EQ(s.YearMin, c.year_min);
    EXPECT_EQ(s.YearMax, c.year_max);
    EXPECT_EQ(s.Key, c.key);
    EXPECT_EQ(s.Scale, c.scale);
    EXPECT_EQ(s.EnergyMin, c.energy_min);
    EXPECT_EQ(s.EnergyMax, c.energy_max);
    // Heuristic plans always carry this fixed note.
    EXPECT_EQ(s.Notes, "keyword match (no AI provider)");
  }
}

TEST(HeuristicTrackSelection, TagsGenreFavouritesAndSearch) {
  // "uk garage" matches the hyphenated tag "uk-garage", "hypnotic" comes back as the vocabulary's
  // "Hypnotic", and "deep house" picks the genre through the phrase pass.
  const TrackSelectionSpec a =
      HeuristicTrackSelection("dark hypnotic uk garage deep house favourites", Vocab());
  EXPECT_EQ(std::set<std::string>(a.Tags.begin(), a.Tags.end()),
            (std::set<std::string>{"dark", "Hypnotic", "uk-garage"}));
  EXPECT_EQ(a.Tags.back(), "uk-garage");  // hyphenated matches come last
  EXPECT_EQ(a.Genre, "Deep House");
  EXPECT_TRUE(a.FavoritesOnly);
  EXPECT_EQ(a.Search, "");
  // Nothing matches here, so the request itself, trimmed, becomes the search text.
  const TrackSelectionSpec b = HeuristicTrackSelection("  Some Artist ", Vocab());
  EXPECT_EQ(b.Search, "Some Artist");
  EXPECT_TRUE(b.Tags.empty());
}

TEST(TrackSelectionReply, Sanitize) {
  struct Case {
    const char* what;
    const char* reply;
    TrackSelectionSpec want;
  };
  // TagMode starts as "any" because sanitizing turns a mode the reply left out into "any".
  auto spec = [](auto fill) {
    TrackSelectionSpec s;
    s.TagMode = "any";
    fill(s);
    return s;
  };
  const Case cases[] = {
      {"genre in the list's form", R"({"genre":"techno"})",
       spec([](auto& s) { s.Genre = "Techno"; })},
      {"a genre that is only a tag moves to the tags", R"({"genre":"Acid","tags":["dark"]})",
       spec([](auto& s) { s.Tags = {"dark", "acid"}; })},
      {"ranges ordered", R"({"bpmMin":130,"bpmMax":120,"energyMin":8,"energyMax":3,"yearMin":2001,"yearMax":1999})",
       spec([](auto& s) {
         s.BPMMin = 120; s.BPMMax = 130; s.EnergyMin = 3; s.EnergyMax = 8;
         s.YearMin = 1999; s.YearMax = 2001;
       })},
      {"energy out of range", R"({"energyMin":12,"energyMax":-1})", spec([](auto&) {})},
      {"scale Minor", R"({"scale":"Minor","tagMode":"all"})",
       spec([](auto& s) { s.Scale = "minor"; s.TagMode = "all"; })},
      {"scale dorian", R"({"scale":"dorian"})", spec([](auto&) {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = parseTrackSelectionSpec(c.reply);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    EXPECT_EQ(sanitizeTrackSpec(Vocab(), *parsed), c.want);
  }
  // A non-integer energy fails the parse, and the message names the field.
  auto bad = parseTrackSelectionSpec(R"({"energyMin":2.5})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(),
            "parse track selection JSON: cannot read \"energyMin\": a number is not an integer");
}

class TrackPlannerTest : public testfix::TaggerFixture {};

TEST_F(TrackPlannerTest, PlanTrackSelectionThroughTheModel) {
  auto tagger = MakeWeb("gemini");
  // The reply is wrapped in a code fence and has its BPM bounds reversed. It must still parse, the
  // genre must come back in the vocabulary's form, and the bounds must be ordered to 124..128.
  Answer("gemini", {"```json\n{\"genre\":\"TECHNO\",\"bpmMin\":128,\"bpmMax\":124}\n```"});
  auto spec = tagger->PlanTrackSelection(Background(), "fast techno", Vocab());
  ASSERT_TRUE(spec.has_value()) << spec.error().Message();
  EXPECT_EQ(spec->Genre, "Techno");
  EXPECT_EQ(spec->BPMMin, 124);
  // The prompt travels JSON-escaped in the request body, so its newlines appear as \n there.
  const std::string body = server_.Requests().back().body;
  EXPECT_NE(body.find("Some artists in the library (for reference): Someone\\n\\n"),
            std::string::npos);
}

}  // namespace
}  // namespace mt::ai
