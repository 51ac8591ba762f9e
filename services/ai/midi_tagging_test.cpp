/*
 * Tests the MIDI taxonomy's shape and lookups, the keyword heuristics in heuristicMidiTags, and
 * Tagger::TagMidi against a scripted model reply served through TaggerFixture.
 */
#include "services/ai/midi_tagging.h"

#include <gtest/gtest.h>

#include "services/ai/midi_taxonomy.h"
#include "services/ai/tagger_fixture.h"

namespace mt::ai {
namespace {

TEST(MidiTaxonomy, ShapeAndLookups) {
  const auto& dims = midiTagTaxonomy();
  // There are three dimensions. Genre has 10 top-level terms but 15 names in midiDimensionTerms,
  // because techno adds three children and house adds two.
  ASSERT_EQ(dims.size(), 3u);
  EXPECT_EQ(dims[0].Name, "role");
  EXPECT_EQ(dims[0].Kind, "category");
  EXPECT_EQ(dims[0].Color, "#ab47bc");
  EXPECT_EQ(dims[0].Terms.size(), 12u);
  EXPECT_EQ(dims[1].Terms.size(), 10u);
  EXPECT_EQ(midiDimensionTerms("genre").size(), 15u);
  EXPECT_EQ(midiDimensionTerms("mood").size(), 7u);
  EXPECT_EQ(dims[1].Terms[6].Label, "Drum & Bass");
  EXPECT_EQ(dims[1].Terms[8].Label, "Hip Hop");
  EXPECT_EQ(dims[1].Terms[0].Children[0].Label, "Hard Techno");

  struct Case {
    const char* word;
    const char* term;
    const char* dimension;
  };
  // Lookups ignore case and follow aliases: "303" leads to the acid role, and "Uplifting" leads to
  // the mood even though it is also an alias of trance.
  const Case cases[] = {
      {"Uplifting", "uplifting", "mood"}, {"drum and bass", "dnb", "genre"},
      {"kit", "drums", "role"},           {"minimal", "minimal", "genre"},
      {"industrial", "industrial", "genre"}, {"303", "acid", "role"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto got = midiCanonical(c.word);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Name, c.term);
    EXPECT_EQ(got->Dimension, c.dimension);
  }
  EXPECT_FALSE(midiCanonical("kick").has_value());  // a sample term only
  // "hitlist" contains the alias "hit", so substring matching yields "stab" with no word boundary
  // needed.
  EXPECT_TRUE(midiMatchTermsInText("packs/hitlist.mid").contains("stab"));
}

TEST(HeuristicMidiTags, Cases) {
  struct Case {
    const char* what;
    MidiMeta file;
    std::vector<std::string> want;
  };
  // The name "loop 01.mid" adds no terms (the 150 case gives only its tempo genre), so each case
  // isolates content type, tempo and scale.
  auto file = [](double bpm, const char* content, const char* scale) {
    MidiMeta m;
    m.Name = "loop 01.mid";
    m.BPM = bpm;
    m.ContentType = content;
    m.Scale = scale;
    return m;
  };
  // The pack "Goa Chords" matches "goa" (psytrance) and "chords" (chords role), so the 172 tempo
  // and the drum content type add nothing.
  MidiMeta named = file(172, "drum", "");
  named.Pack = "Goa Chords";
  const Case cases[] = {
      {"drum loop at 172", file(172, "drum", ""), {"dnb", "drums"}},
      {"150 is hard techno", file(150, "", ""), {"hard-techno"}},
      {"165 is dnb", file(165, "", ""), {"dnb"}},
      {"minor is dark", file(0, "", "minor"), {"dark"}},
      {"major is uplifting", file(0, "melodic", "major"), {"melody", "uplifting"}},
      {"names win over content type and tempo", named, {"chords", "psytrance"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(heuristicMidiTags(c.file), c.want);
  }
}

class MidiTaggerTest : public testfix::TaggerFixture {};

TEST_F(MidiTaggerTest, RepliesAreReadWithMidiLookupsOnly) {
  // The first reply has prose before its JSON. "Bass" resolves through an alias to bassline, and
  // "kick", which has no MIDI lookup, is kept as a descriptive tag. The second reply is a plain
  // comma list.
  auto tagger = MakeWeb("gemini");
  // dnb, minimal and industrial are MIDI genres; kick is no MIDI term.
  Answer("gemini", {R"(Sure: {"genre": ["dnb"], "role": ["Bass"], "mood": ["kick"]})",
                    R"(minimal, industrial)"});
  MidiMeta m;
  m.Name = "x.mid";
  auto first = tagger->TagMidi(Background(), m);
  EXPECT_FALSE(first.error.has_value());
  EXPECT_EQ(first.tags, (std::vector<TagResult>{{"dnb", "genre", 0.9, "ai"},
                                                {"kick", "descriptive", 0.9, "ai"},
                                                {"bassline", "role", 0.9, "ai"}}));
  auto second = tagger->TagMidi(Background(), m);
  EXPECT_EQ(second.tags, (std::vector<TagResult>{{"minimal", "genre", 0.9, "ai"},
                                                 {"industrial", "genre", 0.9, "ai"}}));
  // The recorded body is JSON, so newlines appear as escaped \n. The empty folder is written as
  // ".".
  EXPECT_NE(server_.Requests()[0].body.find("MIDI file:\\n- filename: x.mid\\n- folder: .\\n"),
            std::string::npos);
}

}  // namespace
}  // namespace mt::ai
