/*
 * Tests genre normalization, keyword tagging, the prompt text and Tagger::TagTrack, the last
 * against the fake web server of TaggerFixture. In the tagger tests, MakeWeb builds a tagger for a
 * named provider, and Answer or server_.Push decides what that server replies; server_.Requests()
 * exposes what the tagger sent.
 */
#include "services/ai/track_tagging.h"

#include <gtest/gtest.h>

#include "services/ai/tagger_fixture.h"

namespace mt::ai {
namespace {

TEST(NormalizeGenre, FreeGenreTexts) {
  struct Case {
    const char* text;
    const char* want;  // "" for not found
  };
  // "  " is blank and is refused before any lookup; "Rock/Pop" has no genre form among its three
  // candidates; "kick" resolves, but not as a genre.
  const Case cases[] = {
      {"Drum & Bass", "drum-and-bass"}, {"(Techno)", "techno"}, {"Deep_House", "deep-house"},
      {"Rock/Pop", ""},                 {"  ", ""},             {"HOUSE", "house"},
      {"kick", ""},  // a term, but not a genre
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = normalizeGenre(c.text);
    // An empty expected name means nullopt is expected.
    if (*c.want == '\0') {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->Name, c.want);
      EXPECT_EQ(got->Dimension, "genre");
    }
  }
}

TEST(HeuristicTrackTags, Cases) {
  struct Case {
    const char* what;
    TrackMeta track;
    std::vector<std::string> want;
  };
  // The only name is "untitled.mp3", so no term is found in the names and the tempo alone decides
  // the genre.
  auto at = [](double bpm) {
    TrackMeta t;
    t.Name = "untitled.mp3";
    t.BPM = bpm;
    return t;
  };
  TrackMeta house = at(128);
  house.EmbeddedGenre = "House";
  TrackMeta gear = at(0);
  gear.Name = "808 kick jam.wav";
  TrackMeta minor = at(0);
  minor.Scale = "minor";
  TrackMeta moody = at(0);
  moody.Scale = "minor";
  moody.Energy = 2;
  moody.Brightness = 800;
  TrackMeta loud = at(0);
  loud.Energy = 9;
  loud.Brightness = 4500;
  // These cases pin the tempo bounds: 128 and 123 are techno, 184.9 is drum-and-bass and 185 is
  // hardstyle. The last two cases show the energy and brightness rules, and also that the result
  // comes back sorted.
  const Case cases[] = {
      {"tempo guess", at(128), {"techno"}},
      {"embedded genre wins over the tempo", house, {"house"}},
      {"123 is techno", at(123), {"techno"}},
      {"185 is hardstyle", at(185), {"hardstyle"}},
      {"184.9 is drum and bass", at(184.9), {"drum-and-bass"}},
      {"0 guesses nothing", at(0), {}},
      {"gear from the name, no category", gear, {"808"}},
      {"energy 0 adds no mood", minor, {}},
      {"low energy, dark, minor", moody, {"chill", "dark", "melancholic"}},
      {"high energy, bright", loud, {"bright", "driving"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(heuristicTrackTags(c.track), c.want);
  }
}

// Empty fields, such as the album, produce no lines, and the blank artist produces none either;
// 301.4 s is expected as "301s" and 127.6 BPM as "128".
TEST(TrackPrompt, ListsOnlyTrackDimensionsAndTheFields) {
  TrackMeta t;
  t.Name = "a.mp3";
  t.Folder = "Crate";
  t.Artist = " ";  // blank: left out
  t.Duration = 301.4;
  t.Key = "A";
  t.Scale = "minor";
  t.BPM = 127.6;
  t.Energy = 7;
  t.NeighborHint = {"techno", "house"};
  const std::string p = buildTrackPrompt(t);
  EXPECT_NE(p.find("\ngenre (Genre): "), std::string::npos);
  // Category is in the taxonomy but is not a track dimension.
  EXPECT_EQ(p.find("\ncategory ("), std::string::npos);
  // Checks that the two instruction sentences are joined by a single space.
  EXPECT_NE(p.find("given. You MAY add up to 3"), std::string::npos);
  EXPECT_TRUE(p.ends_with("Track:\n- filename: a.mp3\n- folder: Crate\n- duration: 301s\n"
                          "- key: A minor\n- bpm: 128\n- energy (1-10): 7\n"
                          "- similar tracks' genres (hint, may differ): techno, house\n"))
      << p;
}

class TrackTaggerTest : public testfix::TaggerFixture {};

// The model's reply mixes a category term, a capitalised genre and a free descriptive word. Only
// the genre, lower-cased, and the descriptive word should remain, followed by the keyword tag from
// the folder.
TEST_F(TrackTaggerTest, ModelTermsOutsideTrackDimensionsAreDropped) {
  auto tagger = MakeWeb("openai");
  Answer("openai", {R"({"category": ["kick"], "genre": ["Techno"], "descriptive": ["wonky"]})"});
  TrackMeta t;
  t.Name = "kick jam.mp3";
  t.Folder = "/music/Dark Stuff/";
  t.BPM = 128;
  auto out = tagger->TagTrack(Background(), t);
  EXPECT_FALSE(out.error.has_value());
  // Keyword "dark" comes from the folder's last element; kick is a category.
  EXPECT_EQ(out.tags, (std::vector<TagResult>{{"wonky", "descriptive", 0.9, "ai"},
                                              {"techno", "genre", 0.9, "ai"},
                                              {"dark", "character", 0.5, "auto"}}));
  // The request body is JSON, so the newline ending the folder line appears escaped as
  // backslash-n.
  EXPECT_NE(server_.Requests().back().body.find("- folder: Dark Stuff\\n"), std::string::npos);
}

TEST_F(TrackTaggerTest, AFailedCallGivesKeywordTagsWithTheError) {
  auto tagger = MakeWeb("anthropic");
  // A 429 response makes the model call fail.
  server_.Push({.status = 429, .body = "slow down"});
  TrackMeta t;
  t.Name = "x.mp3";
  t.BPM = 100;
  auto out = tagger->TagTrack(Background(), t);
  ASSERT_TRUE(out.error.has_value());
  // BPM 100 falls in the hiphop range, so the tempo guess arrives with the keyword source and
  // confidence.
  EXPECT_EQ(out.tags, (std::vector<TagResult>{{"hiphop", "genre", 0.5, "auto"}}));
}

}  // namespace
}  // namespace mt::ai
