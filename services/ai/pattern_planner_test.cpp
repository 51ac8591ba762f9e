/*
 * Tests the pattern planner's keyword fallback over a table of requests, the reply decoder on good
 * and bad replies, and the prompt text. A fixture-backed test then sends one request through a
 * fake model and checks both the decoded spec and the token budget in the request body.
 */
#include "services/ai/pattern_planner.h"

#include <gtest/gtest.h>

#include "services/ai/tagger_fixture.h"

namespace mt::ai {
namespace {

// Both "House" and "TechHouse" are present, so a request naming "techhouse" matches two names and
// the longer one must win. "Techno" comes first, so it is the plan for any request that matches
// nothing.
const std::vector<std::string> kGenres = {"Techno", "PsyTrance", "House",  "TechHouse", "Minimal",
                                          "DnB",    "Breakbeat", "HipHop", "Trap"};

TEST(HeuristicPattern, Cases) {
  struct Case {
    const char* request;
    std::vector<std::string> genres;
    const char* genre;
    const char* scale;
    bool bass;
  };
  // "tech house groove" gives House because "TechHouse" is not a substring of "tech house" (the
  // space breaks it) while "House" is. With an empty genre list only the built-in table can match,
  // and "polka" then leaves the genre empty. In "forest techno" both keywords have six letters, so
  // the earlier table entry decides.
  const Case cases[] = {
      {"tech house groove", kGenres, "House", "minor", true},
      {"a warehouse rave", kGenres, "House", "minor", true},
      {"goa morning", kGenres, "PsyTrance", "minor", true},
      {"jungle", kGenres, "DnB", "minor", true},
      {"dark techno in A major", kGenres, "Techno", "major", true},
      {"techhouse", kGenres, "TechHouse", "minor", true},  // the longest name wins
      {"drums only please", kGenres, "Techno", "minor", false},
      {"no bass", kGenres, "Techno", "minor", false},
      {"polka", kGenres, "Techno", "minor", true},
      {"polka", {}, "", "minor", true},
      {"deep house", {}, "House", "minor", true},
      {"tech house", {}, "TechHouse", "minor", true},
      {"forest techno", {}, "PsyTrance", "minor", true},  // equal lengths: table order
  };
  // Besides genre, scale and bass, every case must come back with one bar, tempo 0, no tracks and
  // the keyword-match notes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const PatternSpec s = HeuristicPattern(c.request, c.genres);
    EXPECT_EQ(s.Genre, c.genre);
    EXPECT_EQ(s.Scale, c.scale);
    EXPECT_EQ(s.IncludeBass, c.bass);
    EXPECT_EQ(s.Bars, 1);
    EXPECT_EQ(s.BPM, 0);
    EXPECT_TRUE(s.Tracks.empty());
    EXPECT_EQ(s.Notes, "keyword match (no AI provider)");
  }
}

TEST(PatternReply, Decoding) {
  // The object is preceded by prose, bars is 12 (outside 1..8), one step is 200 (above 127) and a
  // row has four steps instead of sixteen; the decoder accepts all of them because it checks types
  // only.
  auto ok = parsePatternSpec(
      "Here you go {\"genre\":\"Techno\",\"bpm\":132.5,\"bars\":12,\"tracks\":[{\"role\":\"bass\","
      "\"steps\":[1,0,0,200],\"degrees\":[0,3]},{\"role\":\"kick\",\"steps\":[100]}]}");
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(ok->Genre, "Techno");
  EXPECT_EQ(ok->BPM, 132.5);
  EXPECT_EQ(ok->Bars, 12);  // unchecked here
  // The reply has no "includeBass" key, so the field keeps its false default.
  EXPECT_FALSE(ok->IncludeBass);
  ASSERT_EQ(ok->Tracks.size(), 2u);
  EXPECT_EQ(ok->Tracks[0], (SpecTrack{"bass", {1, 0, 0, 200}, {0, 3}}));
  EXPECT_TRUE(ok->Tracks[1].Degrees.empty());

  struct Bad {
    const char* reply;
    const char* error;
  };
  // A quoted "2" and a fractional 1.5 are both refused as integers. The truncated object fails
  // inside the JSON reader, whose wording is not pinned, so only the prefix is checked.
  const Bad bad[] = {
      {"nothing", "no JSON object in LLM response"},
      {R"({"bars":"2"})", "parse pattern JSON: cannot read \"bars\": a string is not an integer"},
      {R"({"tracks":[{"steps":[1.5]}]})",
       "parse pattern JSON: cannot read \"steps\": a number is not an integer"},
      {R"({"genre":"x", "bpm": })", nullptr},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.reply);
    auto got = parsePatternSpec(b.reply);
    ASSERT_FALSE(got.has_value());
    if (b.error) {
      EXPECT_EQ(got.error().Message(), b.error);
    } else {
      EXPECT_TRUE(got.error().Message().starts_with("parse pattern JSON: "));
    }
  }
}

TEST(PatternPrompt, ReferenceGenresAndRequest) {
  // The quotes inside the request come back backslash-escaped inside the quoted "User request"
  // line.
  const std::string p = buildPatternPrompt("dark \"techno\"", {"Techno", "House"});
  EXPECT_NE(p.find("- Use roles ONLY from: kick, snare, clap, hat, openhat, tom, ride, perc, "
                   "bass.\n"),
            std::string::npos);
  EXPECT_TRUE(p.ends_with("\"notes\":\"\"}\n\nReference genres: Techno, House\n\n"
                          "User request: \"dark \\\"techno\\\"\"\n"));
  // With no genres, the whole "Reference genres" line is left out.
  EXPECT_EQ(buildPatternPrompt("x", {}).find("Reference genres"), std::string::npos);
}

class PatternPlannerTest : public testfix::TaggerFixture {};

TEST_F(PatternPlannerTest, PlanPatternThroughTheModel) {
  auto tagger = MakeWeb("anthropic");
  Answer("anthropic", {R"({"genre":"DnB","bpm":174,"includeBass":true})"});
  auto spec = tagger->PlanPattern(Background(), "rolling dnb", kGenres);
  ASSERT_TRUE(spec.has_value()) << spec.error().Message();
  EXPECT_EQ(spec->Genre, "DnB");
  EXPECT_TRUE(spec->IncludeBass);
  // The last request the fake server saw must ask for at most 600 tokens.
  EXPECT_EQ(nlohmann::json::parse(server_.Requests().back().body)["max_tokens"], 600);
}

}  // namespace
}  // namespace mt::ai
