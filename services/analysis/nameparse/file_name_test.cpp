#include "services/analysis/nameparse/file_name.h"

#include <gtest/gtest.h>

#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/test_support.h"

namespace mt::analysis::nameparse {
namespace {

struct ParseCase {
  std::string_view name;
  FileResult want;
};

void ExpectParses(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) EXPECT_EQ(Parse(c.name), c.want) << c.name;
}

TEST(ParseTest, ReadsTheKeyAndTempoANameStates) {
  ExpectParses({
      {"Bass Loop 128 BPM Am.wav", Want(Minor("A"), Tempo(128))},
      {"Pad F# 90", Want(Bare("F#"), {}, TempoHint(90, 2))},
      {"808 C 140bpm", Want({}, Tempo(140), {}, NoteHint("C", 1))},
      {"Synth Bb dorian", Want(Minor("A#"))},
      {"Guitar Ab phrygian 95", Want(Minor("G#"), {}, TempoHint(95, 3))},
      {"Lead E harmonic minor", Want(Minor("E"))},
      {"Key: Ebmin loop", Want(Minor("D#"))},
      {"Piano_Cmaj_90bpm", Want(Major("C"), Tempo(90))},
      {"Pad_DbMinor", Want(Minor("C#"))},
      {"Stab FMAJ", Want(Major("F"))},
      {"Arp bpm128 Gm", Want(Minor("G"), Tempo(128))},
      // An accidental alone gives no scale, unless a mode word appears.
      {"Pluck Eb dark", Want(Bare("D#"))},
      {"Pluck Eb - dorian flavour", Want(Key("D#", "minor", 0.88))},
  });
}

TEST(ParseTest, TempoNeedsTheWordBPMAndAPlausibleValue) {
  ExpectParses({
      {"1140bpm", Want({})},       // the digits follow a digit
      {"bpm 1280", Want({}, Tempo(128))},  // two or three digits after the word
      {"35bpm", Want({})},
      {"301bpm", Want({})},
      {"300bpm", Want({}, Tempo(300))},
      {"40 BPM", Want({}, Tempo(40))},
      {"Loop 098BPM", Want({}, Tempo(98))},
      // Only the leftmost match of each form counts.
      {"Loop 35bpm 128bpm", Want({}, Tempo(128))},  // the form after the word finds "bpm 128"
      {"Loop 35bpm_x 128bpm", Want({})},
  });
}

TEST(ParseTest, KeyRulesInOrderOfTrust) {
  ExpectParses({
      // The label beats a later note with m.
      {"Key C# Dm", Want(Key("C#", "", 0.97))},
      // A note with m beats an earlier note with an accidental.
      {"Bass Gb 120bpm Am", Want(Minor("A"), Tempo(120))},
      // The quality word must end its token.
      {"Cmaj7 chord", Want({})},
      // "m" after a note is lower case only; the quality words are not.
      {"drum loop am", Want(Minor("A"))},
      {"kick db", Want(Bare("C#"))},
      {"FM synth", Want({})},
      {"Pad AM", Want({})},
      {"Pad aMin", Want(Minor("A"))},
  });
}

TEST(ParseTest, KeyLabelKeepsAnAccidentalAtTheEnd) {
  ExpectParses({
      {"Key C#", Want(Key("C#", "", 0.97))},
      {"Key: Bb", Want(Key("A#", "", 0.97))},
      {"key=F#m", Want(Minor("F#"))},
      {"Key G♭ major", Want(Major("F#"))},
      {"Lead Key: D♯, dry", Want(Key("D#", "", 0.97))},
      {"Key Ebm loop", Want(Minor("D#"))},
      // A word glued to the note is no key label.
      {"Key Cmaj7", Want({}, {}, {}, {})},
  });
}

TEST(ParseTest, UnicodeSharpsAndFlats) {
  ExpectParses({
      {"Pad F♯ 90", Want(Bare("F#"), {}, TempoHint(90, 2))},
      {"Synth B♭ dorian", Want(Minor("A#"))},
      {"Lead E♭m", Want(Minor("D#"))},
      {"Keys C♯min 100bpm", Want(Minor("C#"), Tempo(100))},
      {"Bell G♭", Want(Bare("F#"))},
      {"Bass B♯ 120", Want({}, {}, TempoHint(120, 2))},
  });
}

TEST(ParseTest, NotesOffTheTwelveNamesAreNoKey) {
  ExpectParses({
      {"Bass B# 120", Want({}, {}, TempoHint(120, 2))},
      {"Pad B#m", Want({})},
      {"Pad E# 90", Want(Bare("F"), {}, TempoHint(90, 2))},
      {"Pad Cb", Want(Bare("B"))},
      {"Pad Fbm", Want(Minor("E"))},
  });
}

TEST(ParseTest, NoKeyMarkerSilencesKeyAndNoteHint) {
  ExpectParses({
      {"Vox No Key C 120", Want({}, {}, TempoHint(120, 4))},
      {"Perc - NOKEY - Am - 128 BPM", Want({}, Tempo(128))},
      // Glued by "_" the marker has no word boundary and does not count.
      {"Perc_No_Key_Am", Want(Minor("A"))},
  });
}

TEST(ParseTest, HintsNeedExactlyOneQualifyingToken) {
  ExpectParses({
      {"Kick_C_G_Am_F", Want({})},  // a chord run: no key, three lone notes
      {"Loop_120_124", Want({})},
      {"Loop 120 C C", Want({}, {}, TempoHint(120, 1))},  // a repeated note is two tokens
      {"Tone 100hz 120", Want({}, {}, TempoHint(120, 2))},
      {"Loop 120 30", Want({}, {}, TempoHint(120, 1))},  // 30 is no tempo
      {"Loop 1200", Want({})},
      {"Tom H 90", Want({}, {}, TempoHint(90, 2))},  // H is no note
  });
}

TEST(ParseTest, TokenPositionsCountEmptyEdgeTokens) {
  ExpectParses({
      {"_120_kick", Want({}, {}, TempoHint(120, 1))},
      {"(Kick) 120", Want({}, {}, TempoHint(120, 2))},
      {"Kick 120 ", Want({}, {}, TempoHint(120, 1))},
      {"Kick__--..120", Want({}, {}, TempoHint(120, 1))},
      {"-.Bass.-.G.-", Want({}, {}, {}, NoteHint("G", 2))},
  });
}

TEST(ParseTest, OnlyAudioExtensionsAreIgnored) {
  EXPECT_EQ(Parse("Loop 120 Am.WAV"), Want(Minor("A"), {}, TempoHint(120, 1)));
  EXPECT_EQ(Parse("Pad 90.m4a"), Want({}, {}, TempoHint(90, 1)));
  // A kept ending is one more token.
  EXPECT_EQ(Parse("Pad.90"), Want({}, {}, TempoHint(90, 1)));
  EXPECT_EQ(Parse("Pad 90.120"), Want({}));
  EXPECT_EQ(Parse("Pad 90.wav.120"), Want({}));
}

TEST(ParseTest, InvalidBytesDoNotHideAStatedTempo) {
  EXPECT_EQ(Parse("Loop\xff" "128bpm Am.wav"), Want(Minor("A"), Tempo(128)));
}

TEST(StripExtTest, RemovesOnlyTheSevenAudioEndings) {
  struct Case {
    std::string_view in, want;
  };
  for (const Case& c : std::vector<Case>{
           {"a.wav", "a"},       {"a.Wav", "a"},     {"a.AIF", "a"},       {"a.aiff", "a"},
           {"a.flac", "a"},      {"a.ogg", "a"},     {"a.mp3", "a"},       {"a.m4a", "a"},
           {"a.m4b", "a.m4b"},   {"a.aac", "a.aac"}, {"a.mp4", "a.mp4"},   {"a.b.wav", "a.b"},
           {"a.wav.txt", "a.wav.txt"}, {".wav", ".wav"}, {"x.wav", "x"}, {"none", "none"},
           {"", ""},
       }) {
    EXPECT_EQ(stripExt(c.in), c.want) << c.in;
  }
}

TEST(NormalizeNoteTest, WrittenFormsAndTheirKeyNames) {
  struct Case {
    std::string_view written, want;
  };
  for (const Case& c : std::vector<Case>{
           {"C", "C"},   {"c", "C"},   {"C#", "C#"}, {"Db", "C#"}, {"D♭", "C#"}, {"d♯", "D#"},
           {"Eb", "D#"}, {"E", "E"},   {"Fb", "E"},  {"E#", "F"},  {"F", "F"},   {"F#", "F#"},
           {"Gb", "F#"}, {"G", "G"},   {"G#", "G#"}, {"ab", "G#"}, {"A", "A"},   {"A#", "A#"},
           {"Bb", "A#"}, {"B♭", "A#"}, {"B", "B"},   {"Cb", "B"},  {" Eb ", "D#"},
           {"B#", ""},   {"B♯", ""},   {"H", ""},    {"", ""},     {"C##", ""},  {"Cm", ""},
       }) {
    EXPECT_EQ(normalizeNote(c.written), c.want) << c.written;
  }
}

TEST(IsChordRunTest, TwoDistinctBareNotes) {
  EXPECT_TRUE(isChordRun("Kick_C_G_Am_F"));
  EXPECT_TRUE(isChordRun("Stab C-Eb"));
  EXPECT_TRUE(isChordRun("Db C#m G♭"));  // Db and G♭ differ
  EXPECT_FALSE(isChordRun("Stab Db C#"));  // one key name twice
  EXPECT_FALSE(isChordRun("Stab C B#"));   // B# is no note
  EXPECT_FALSE(isChordRun("Stab Cm Dm"));
  EXPECT_FALSE(isChordRun(""));
}

TEST(PlausibleBPMTest, FortyToThreeHundred) {
  for (std::string_view yes : {"40", "040", "120", "300"}) EXPECT_TRUE(plausibleBPM(yes)) << yes;
  for (std::string_view no : {"39", "301", "", "12a", "-90", "999"}) EXPECT_FALSE(plausibleBPM(no)) << no;
}

}  // namespace
}  // namespace mt::analysis::nameparse
