/*
 * Runs InferFolder end to end and compares whole result vectors, so the order and every confidence
 * must match. The confidences show which source won: 0.97 or 0.88 from the file's own name, 0.9
 * from a folder segment, 0.75 from the tempo vote, and 0.7 from lone notes at one position.
 */
#include "services/analysis/nameparse/folder.h"

#include <gtest/gtest.h>

#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/test_support.h"

namespace mt::analysis::nameparse {
namespace {

// An expected result whose tempo defaults to none, so key-only cases pass just three arguments.
FolderResult Got(std::string note, std::string scale, double key_conf, double bpm = 0, double bpm_conf = 0) {
  return {.Key = {.Note = std::move(note), .Scale = std::move(scale), .Confidence = key_conf},
          .BPM = {.BPM = bpm, .Confidence = bpm_conf}};
}
FolderResult TempoOnly(double bpm, double conf) { return Got("", "", 0, bpm, conf); }
const FolderResult kNothing{};

using Names = std::vector<std::string>;

TEST(InferFolderTest, FolderSegmentsFillWhatNamesLack) {
  EXPECT_EQ(InferFolder({"Loop 01", "Loop 02", "Loop 03", "Loop 04"}, {"House", "124 BPM Am"}),
            std::vector<FolderResult>(4, Got("A", "minor", 0.9, 124, 0.9)));
}

TEST(InferFolderTest, OutermostSegmentWins) {
  // FolderSignal keeps the first tempo it meets, so the outer 120 wins over the inner 90.
  EXPECT_EQ(InferFolder({"Loop"}, {"120 BPM", "Sub 90 BPM"}), std::vector{TempoOnly(120, 0.9)});
  // Key and tempo are filled separately: Cm comes from the outer segment, and 90 from the inner
  // one, which alone states a tempo.
  EXPECT_EQ(InferFolder({"Loop"}, {"Pack Cm", "Sub Dm 90 BPM"}), std::vector{Got("C", "minor", 0.9, 90, 0.9)});
}

TEST(InferFolderTest, SegmentsStateOnlyExplicitTempoAndKey) {
  // A bare number in a folder name may be anything.
  EXPECT_EQ(InferFolder({"Loop"}, {"128"}), std::vector{kNothing});
  // An empty segment yields nothing at once, and the search goes on to the next segment.
  EXPECT_EQ(InferFolder({"Loop"}, {"", "90 BPM"}), std::vector{TempoOnly(90, 0.9)});
  // Marked "no key" or a chord run: the next segment may still say the key.
  EXPECT_EQ(InferFolder({"Loop"}, {"No Key Am", "Loops Cm"}), std::vector{Got("C", "minor", 0.9)});
  // C, G and F are whole-token bare notes and they differ, so the first segment is a chord run; Am
  // is not a bare note.
  EXPECT_EQ(InferFolder({"Loop"}, {"Chords C G Am F", "Loops Dm"}), std::vector{Got("D", "minor", 0.9)});
  // parseKey rates a lone F# at 0.88, but FolderSignal restamps every folder value at 0.9.
  EXPECT_EQ(InferFolder({"Loop"}, {"Pads F#"}), std::vector{Got("F#", "", 0.9)});
}

TEST(InferFolderTest, OwnNameBeatsFolderWhateverTheConfidence) {
  // "Pad Eb 100bpm" keeps its own D# at 0.88 even though the folder's Am carries 0.9; "Pad Gm"
  // keeps its key and borrows only the tempo.
  EXPECT_EQ(InferFolder({"Pad Eb 100bpm", "Pad Gm", "Pad"}, {"124 BPM Am"}),
            (std::vector{Got("D#", "", 0.88, 100, 0.97), Got("G", "minor", 0.97, 124, 0.9),
                         Got("A", "minor", 0.9, 124, 0.9)}));
  // "no key" in a name does not refuse the folder's key.
  EXPECT_EQ(InferFolder({"Perc No Key"}, {"Am"}), std::vector{Got("A", "minor", 0.9)});
}

TEST(InferFolderTest, MajorityTempoConfirmsLoneNumbers) {
  // The vote is 128 five times and 100 once, and 5 * 5 = 25 is at least 6 * 3 = 18, so 128 wins.
  // "Top 6" names another number and gets nothing. The "1" to "6" tokens are no candidates; if
  // they were, each name would hold two.
  Names names{"Top 1 128", "Top 2 128", "Top 3 128", "Top 4 128", "Top 5 128", "Top 6 100"};
  std::vector<FolderResult> want(5, TempoOnly(128, 0.75));
  want.push_back(kNothing);
  EXPECT_EQ(InferFolder(names, {}), want);

  // Stated tempos vote too, and keep their own confidence.
  EXPECT_EQ(InferFolder({"Kick 120bpm", "Snare 120 BPM", "Hat 120", "Ride 87"}, {}),
            (std::vector{TempoOnly(120, 0.97), TempoOnly(120, 0.97), TempoOnly(120, 0.75), kNothing}));
  // The folder's tempo comes before the vote.
  EXPECT_EQ(InferFolder({"Kick 128", "Snare 128", "Hat 128"}, {"140 BPM"}), std::vector<FolderResult>(3, TempoOnly(140, 0.9)));
}

TEST(InferFolderTest, NoMajorityWithoutEnoughVotes) {
  struct Case {
    const char* what;
    Names names;
  };
  // Two voters fall under kMinVoters. Three of six gives 3 * 5 = 15, under 6 * 3 = 18, whether the
  // other three agree or not.
  for (const Case& c : std::vector<Case>{
           {"two voters", {"Kick 128", "Snare 128", "Hat"}},
           {"three against three", {"L1 120", "L2 120", "L3 120", "L4 125", "L5 125", "L6 125"}},
           {"three of six", {"L1 120", "L2 120", "L3 120", "L4 125", "L5 126", "L6 127"}},
       }) {
    std::vector<FolderResult> got = InferFolder(c.names, {});
    EXPECT_EQ(got, std::vector<FolderResult>(c.names.size(), kNothing)) << c.what;
  }
  // Three of five is exactly 0.6: enough.
  EXPECT_EQ(majorityBPM({Parse("L1 120"), Parse("L2 120"), Parse("L3 120bpm"), Parse("L4 125"), Parse("L5 126")}), 120);
}

TEST(InferFolderTest, LoneNotesAtOnePositionBecomeKeys) {
  // Every note sits at token 1, four of four, so each file takes its own note at 0.7 with no
  // scale. The check covers the whole folder, so once it holds, a note at another position is
  // taken too.
  Names names{"Bass C", "Bass D", "Bass E", "Bass F"};
  EXPECT_EQ(InferFolder(names, {}), (std::vector{Got("C", "", 0.7), Got("D", "", 0.7), Got("E", "", 0.7),
                                                   Got("F", "", 0.7)}));
  // A mode word anywhere in the folder's names makes them minor.
  names.push_back("Bass dorian");
  // "Bass dorian" has no note token, so it neither votes nor gets a key, yet its mode word turns
  // every inferred key minor.
  EXPECT_EQ(InferFolder(names, {}), (std::vector{Got("C", "minor", 0.7), Got("D", "minor", 0.7),
                                                   Got("E", "minor", 0.7), Got("F", "minor", 0.7), kNothing}));
  // Two of three at one position is enough (0.6 of 3).
  EXPECT_EQ(InferFolder({"Bass C", "Bass D", "Sub Bass E"}, {}),
            (std::vector{Got("C", "", 0.7), Got("D", "", 0.7), Got("E", "", 0.7)}));
}

TEST(InferFolderTest, LoneNotesAtScatteredPositionsStayUnknown) {
  // The positions are 1, 1, 2 and 3, so the top count of 2 gives 10, under 4 * 3 = 12.
  EXPECT_EQ(InferFolder({"Bass C", "Bass D", "Sub Bass E", "Deep Sub Bass F"}, {}),
            std::vector<FolderResult>(4, kNothing));
  EXPECT_EQ(InferFolder({"Bass C", "Bass D"}, {}), std::vector<FolderResult>(2, kNothing));
}

// The early return on no names comes before the segments are parsed.
TEST(InferFolderTest, EmptyFolderGivesNoResults) { EXPECT_TRUE(InferFolder({}, {"124 BPM Am"}).empty()); }

TEST(AnyModeWordTest, LooksInEveryText) {
  EXPECT_TRUE(anyModeWord({"Bass", "Lead LYDIAN"}));
  EXPECT_TRUE(anyModeWord({"Pad harmonicminor"}));
  // The trailing \b fails inside "Dorians".
  EXPECT_FALSE(anyModeWord({"Bass", "Dorians"}));  // a whole word only
  EXPECT_FALSE(anyModeWord({}));
}

}  // namespace
}  // namespace mt::analysis::nameparse
