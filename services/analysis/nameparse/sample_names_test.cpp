// Names as sample packs and music downloads really write them.
#include <gtest/gtest.h>

#include "services/analysis/nameparse/file_name.h"
#include "services/analysis/nameparse/folder.h"
#include "services/analysis/nameparse/test_support.h"
#include "services/analysis/nameparse/track_name.h"

namespace mt::analysis::nameparse {
namespace {

// Each case compares the whole FileResult of Parse, hints included. The second number of a hint is
// the token index counted from zero, as in 128 at 4 and A at 5 in "XL_Bass_Loop_03_128_A".
TEST(SampleNamesTest, PackFileNames) {
  struct Case {
    std::string_view name;
    FileResult want;
  };
  // In "100_BPM" the tempo is not explicit, because \s? lets no "_" in. "(G#)" and "Key of E
  // minor" lack the boundary or the adjacency that the key patterns need, so they leave only a
  // note hint. "F Minor" with a blank is likewise no key. "55hz" and "24bit" are not bare numbers.
  for (const Case& c : std::vector<Case>{
           {"PACK - Lofi Piano Loop 4 - 85 BPM Cmaj.wav", Want(Major("C"), Tempo(85))},
           {"VOX_Vocal_Chop_120_F#m.wav", Want(Minor("F#"), {}, TempoHint(120, 3))},
           {"OS_BGM_140_Dm_Guitar_Riff.wav", Want(Minor("D"), {}, TempoHint(140, 2))},
           {"XL_Bass_Loop_03_128_A.wav", Want({}, {}, TempoHint(128, 4), NoteHint("A", 5))},
           {"Trap Hi Hat Loop 150bpm.wav", Want({}, Tempo(150))},
           {"808 Sub (G#).wav", Want({}, {}, {}, NoteHint("G#", 2))},
           {"Ambient Pad - Key of E minor.wav", Want({}, {}, {}, NoteHint("E", 4))},
           {"Drum Loop 174 BPM No Key.wav", Want({}, Tempo(174))},
           {"Guitar Loop 90bpm Ebmaj.aif", Want(Major("D#"), Tempo(90))},
           // "_Key" has no word boundary, so only the sharp note itself counts.
           {"Vocal_Phrase_100_BPM_Key_C#.wav", Want(Bare("C#"), {}, TempoHint(100, 2))},
           {"Lead Loop 128 BPM Key C#.wav", Want(Key("C#", "", 0.97), Tempo(128))},
           {"Bass Cm 128 BPM.flac", Want(Minor("C"), Tempo(128))},
           {"Melody_Dmin_140.wav", Want(Minor("D"), {}, TempoHint(140, 2))},
           {"Kick 01.wav", Want({})},
           {"Snare_Tuned_D.wav", Want({}, {}, {}, NoteHint("D", 2))},
           {"Chord Stab C-E-G.wav", Want({})},
           {"Arp 126 BPM F Minor.wav", Want({}, Tempo(126), {}, NoteHint("F", 3))},
           {"Pluck_120bpm_Bbm.wav", Want(Minor("A#"), Tempo(120))},
           {"Top Loop 2 - 172BPM.wav", Want({}, Tempo(172))},
           {"Riser 8 bars 128.wav", Want({}, {}, TempoHint(128, 3))},
           {"Sine 808 55hz.wav", Want({})},
           {"Choir Aeolian G.wav", Want({}, {}, {}, NoteHint("G", 2))},
           {"Strings Legato 96 BPM - A Minor - Wet.m4a", Want({}, Tempo(96), {}, NoteHint("A", 4))},
           // Glued by "_" the mode word has no word boundary and gives no scale.
           {"Bell_F♯_Phrygian_110.wav", Want(Bare("F#"), {}, TempoHint(110, 3))},
           {"Bell F♯ - Phrygian - 110.wav", Want(Key("F#", "minor", 0.88), {}, TempoHint(110, 3))},
           {"Sub Drop 24bit 48khz.wav", Want({})},
       }) {
    EXPECT_EQ(Parse(c.name), c.want) << c.name;
  }
}

TEST(SampleNamesTest, PackFolder) {
  const std::vector<std::string> names = {
      "HS_Bass_01_C.wav", "HS_Bass_02_D#.wav", "HS_Bass_03_F.wav", "HS_Bass_04_Gm.wav", "HS Pad dorian A.wav",
      "HS_Kick_01.wav",
  };
  // Only the innermost segment states a tempo, so every file, the kick included, gets 122 at 0.9.
  const std::vector<FolderResult> got = InferFolder(names, {"Deep House Pack", "Bass", "122 BPM"});
  const BPMResult folder_tempo{.BPM = 122, .Confidence = 0.9};
  // C, F and A are lone notes at token 3, and "dorian" in the fifth name makes them minor. D# and
  // Gm come from their own names, and D# has no scale, because the folder's mode word never
  // reaches a key the name states.
  const std::vector<FolderResult> want = {
      {.Key = {.Note = "C", .Scale = "minor", .Confidence = 0.7}, .BPM = folder_tempo},
      {.Key = {.Note = "D#", .Scale = "", .Confidence = 0.88}, .BPM = folder_tempo},
      {.Key = {.Note = "F", .Scale = "minor", .Confidence = 0.7}, .BPM = folder_tempo},
      {.Key = {.Note = "G", .Scale = "minor", .Confidence = 0.97}, .BPM = folder_tempo},
      {.Key = {.Note = "A", .Scale = "minor", .Confidence = 0.7}, .BPM = folder_tempo},
      {.Key = {}, .BPM = folder_tempo},
  };
  EXPECT_EQ(got, want);
}

TEST(SampleNamesTest, TrackDownloads) {
  struct Case {
    std::string_view name, artist, title;
  };
  // The cases expect track numbers, promotion tags, a premiere prefix, a numeric ID prefix and
  // bracketed IDs to be dropped. En dashes count as separators, hyphens without blanks stay inside
  // names, underscores become blanks, and a name with no separator is all title.
  for (const Case& c : std::vector<Case>{
           {"Northern Lights - Slow Tide.mp3", "Northern Lights", "Slow Tide"},
           {"01 - Northern Lights - Slow Tide.flac", "Northern Lights", "Slow Tide"},
           {"03. Harbour Kids - Paper Moon (Extended Mix).flac", "Harbour Kids", "Paper Moon (Extended Mix)"},
           {"Marrow & Vale - Night Drive [FREE DOWNLOAD].mp3", "Marrow & Vale", "Night Drive"},
           {"Premiere: DJ Sol - Lumen (Original Mix) [Out Now].mp3", "DJ Sol", "Lumen (Original Mix)"},
           {"DJ Sol - Lumen [Kx7_Qw9-zT1].opus", "DJ Sol", "Lumen"},
           {"8374652_dj_sol_-_lumen_(radio_edit).mp3", "dj sol", "lumen"},
           {"Various - Summer Comp - 07 Harbour Kids - Paper Moon.mp3", "Harbour Kids", "Paper Moon"},
           {"Harbour Kids – Paper Moon ｜ FREE DL.wav", "Harbour Kids", "Paper Moon"},
           {"A-ha Moment - Take-Off.mp3", "A-ha Moment", "Take-Off"},
           {"Paper Moon.m4a", "", "Paper Moon"},
       }) {
    EXPECT_EQ(ParseTrackName(c.name), (TrackName{.Artist = std::string(c.artist), .Title = std::string(c.title)}))
        << c.name;
  }
  // The expected ID is the 11-character bracket just before the extension; the rest of the path
  // plays no part.
  EXPECT_EQ(YouTubeID("/home/me/Music/MarrowTide Downloads/youtube/DJ Sol - Lumen [Kx7_Qw9-zT1].opus"),
            "Kx7_Qw9-zT1");
}

}  // namespace
}  // namespace mt::analysis::nameparse
