/*
 * Table-driven gtest cases for the track-name functions: ParseTrackName on whole file names and
 * paths, CleanTitle on tag titles, YouTubeID, and the internal steps scrub and splitSegments. Each
 * row pairs an input with its expected result, and each EXPECT streams the input so that a failure
 * names its row. Several scrub rows pass only when one replacement runs before another, so they
 * fix the order of those steps.
 */
#include "services/analysis/nameparse/track_name.h"

#include <gtest/gtest.h>

#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/test_support.h"

namespace mt::analysis::nameparse {
namespace {

// The fields are views of string literals; ExpectTracks copies artist and title into a TrackName
// so that it can use TrackName's defaulted operator==.
struct TrackCase {
  std::string_view name;
  std::string_view artist, title;
};

// EXPECT_EQ does not abort the test, so every row is checked and each mismatch is reported.
void ExpectTracks(const std::vector<TrackCase>& cases) {
  for (const TrackCase& c : cases) {
    EXPECT_EQ(ParseTrackName(c.name), (TrackName{.Artist = std::string(c.artist), .Title = std::string(c.title)}))
        << c.name;
  }
}

// The "Album - 03 Artist" row uses the numbered-segment rule of splitArtistTitle: the text after
// the number becomes the artist, and all later segments, joined again with " - ", become the
// title.
TEST(ParseTrackNameTest, SplitsArtistFromTitle) {
  ExpectTracks({
      {"01 - Artist Name - Song Title.mp3", "Artist Name", "Song Title"},
      {"Artist - Song (Radio Edit).mp3", "Artist", "Song"},
      {"Premiere: Artist - Track [FREE DL].wav", "Artist", "Track"},
      {"PREMIERE： Artist - Track.wav", "Artist", "Track"},
      {"1234567_artist_-_title.mp3", "artist", "title"},
      {"[03] Some Artist – Some Title.flac", "Some Artist", "Some Title"},
      {"Some Artist — Some Title.flac", "Some Artist", "Some Title"},
      {"Album - 03 Artist - Title - Remix.mp3", "Artist", "Title - Remix"},
      {"Title Only.mp3", "", "Title Only"},
      {"Artist – Title | Official HQ Download.mp3", "Artist", "Title"},
      {"Artist — Title ｜ Out Now on Some Label.mp3", "Artist", "Title"},
      {"Artist - Title (Out Now)", "Artist", "Title"},
      {"Artist_-_Title_(Free_Download).mp3", "Artist", "Title"},
  });
}

// Every form of track numbering here must leave an artist that starts right after the number.
TEST(ParseTrackNameTest, NumberingBeforeTheName) {
  ExpectTracks({
      {"02. Artist - Title.flac", "Artist", "Title"},
      {"7 Artist - Title.flac", "Artist", "Title"},
      {"01 - II - 03 Artist - Title.mp3", "Artist", "Title"},
      {"1-04 Artist - Title.mp3", "Artist", "Title"},
      // A numbered segment that is only a number marks no artist.
      {"Album - 01 - Title.mp3", "Album", "01 - Title"},
  });
}

// Only a dash with a blank on each side splits, because splitSegments maps " – " and " — " to " -
// " and then splits on that alone. In the last row, scrub's end trim removes the leading " - ", so
// only a title is left.
TEST(ParseTrackNameTest, OnlyABlankedHyphenSeparates) {
  ExpectTracks({
      {"Jay-Z - Song.mp3", "Jay-Z", "Song"},
      {"Artist -Title.mp3", "", "Artist -Title"},
      {"Artist- Title.mp3", "", "Artist- Title"},
      {"Artist–Title.mp3", "", "Artist–Title"},
      {" - Title.mp3", "", "Title"},
  });
}

// scrub removes trailing bracketed ids in a loop, once before underscores become blanks and once
// after; the Remix and VIP Mix rows show bracketed words that are kept.
TEST(ParseTrackNameTest, UploadIDsAreDropped) {
  ExpectTracks({
      {"Artist - Song [dQw4w9WgXcQ].mp3", "Artist", "Song"},
      {"Artist - Song [dQw4w9WgXc].mp3", "Artist", "Song"},        // ten characters: no video id, still dropped
      {"Artist - Song [a1b2c3] [d4e5f6].mp3", "Artist", "Song"},   // every trailing id
      {"Artist - Song [dQw4w9_WgXc].mp3", "Artist", "Song"},       // an id holding "_"
      {"Artist - Song [Remix].mp3", "Artist", "Song [Remix]"},     // five letters is no id
      {"Artist - Song [VIP Mix].mp3", "Artist", "Song [VIP Mix]"},
  });
}

// Only the last dot is cut, so ".tar.gz" loses just ".gz". A name that scrubs to nothing falls
// back to the trimmed name without its extension.
TEST(ParseTrackNameTest, PathsAndExtensions) {
  ExpectTracks({
      {"/music/downloads/Artist - Title.mp3", "Artist", "Title"},
      {"Artist - Title.v2", "Artist", "Title"},  // any extension
      {"Artist - Title.tar.gz", "Artist", "Title.tar"},
      {"Artist - Title", "Artist", "Title"},
      {"Mix.v1\\Take", "", "Mix.v1\\Take"},  // a dot before a backslash starts no extension
      // Scrubbed to nothing: the name as it was.
      {"___.mp3", "", "___"},
      {"01 - .mp3", "", "01 -"},
  });
}

// kEndCutSet mixes ASCII with multibyte characters; these rows require the end trim to remove
// whole characters from that set, never single bytes of them.
TEST(ParseTrackNameTest, EndTrimKeepsMultibyteCharactersWhole) {
  ExpectTracks({
      {"Artist - Title ·.mp3", "Artist", "Title"},
      {"｜Artist - Title｜.mp3", "Artist", "Title"},
      {"— Artist - Title —.mp3", "Artist", "Title"},
      // "ē" ends in a byte that "–" holds too; "ķ" in one of "·".
      {"Artist - Kafē.mp3", "Artist", "Kafē"},
      {"Artist - Title ķ.mp3", "Artist", "Title ķ"},
      {"Artist - Title\u00a0.mp3", "Artist", "Title"},  // Unicode white space is trimmed
  });
}

// CleanTitle keeps only the Title half of splitArtistTitle, so an "Artist - " prefix is dropped;
// the empty input scrubs to empty and comes back as the trimmed empty string.
TEST(CleanTitleTest, CleansTagTitles) {
  struct Case {
    std::string_view in, want;
  };
  for (const Case& c : std::vector<Case>{
           {"Song Title (Radio Edit)", "Song Title"},
           {"Artist - Song Title", "Song Title"},
           {"01. Song", "Song"},
           {"Song [dQw4w9WgXcQ]", "Song"},
           {"Premiere: Song", "Song"},
           {"  Plain  ", "Plain"},
           {"Album - 03 Artist - Title - Remix", "Title - Remix"},
           {"Free Download", "Free Download"},  // nothing left: the title as it was, trimmed
           {" [FREE DL] ", "[FREE DL]"},
           {"", ""},
       }) {
    EXPECT_EQ(CleanTitle(c.in), c.want) << c.in;
  }
}

// YouTubeID works on the trimmed last path element, so the rows expect nothing for a second
// extension, text after the brackets, or brackets in a folder name.
TEST(YouTubeIDTest, ElevenCharactersInBracketsAtTheEnd) {
  struct Case {
    std::string_view in;
    std::optional<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"Artist - Song [dQw4w9WgXcQ].mp3", "dQw4w9WgXcQ"},
           {"/music/dl/Song [a-b_c-d_e-f].webm", "a-b_c-d_e-f"},
           {"Song [dQw4w9WgXcQ]", "dQw4w9WgXcQ"},
           {"  Song [dQw4w9WgXcQ] .m4a  ", "dQw4w9WgXcQ"},
           {"Song [dQw4w9WgXc].mp3", std::nullopt},    // ten
           {"Song [dQw4w9WgXcQQ].mp3", std::nullopt},  // twelve
           {"Song [dQw4w9WgXcQ].tar.gz", std::nullopt},
           {"Song [dQw4w9WgXcQ] live.mp3", std::nullopt},
           {"[dQw4w9WgXcQ]/Song.mp3", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(YouTubeID(c.in), c.want) << c.in;
  }
}

// Each row isolates one step of scrub; "12345_Title" keeps its number, so the numeric-id step does
// not take that prefix.
TEST(ScrubTest, StepsInOrder) {
  struct Case {
    std::string_view in, want;
  };
  for (const Case& c : std::vector<Case>{
           // The numeric id goes before underscores turn into blanks.
           {"123456_01_Title", "Title"},
           {"12345_Title", "12345 Title"},
           // Bracketed number first, then the numbering it uncovers.
           {"[01] 02 Title", "Title"},
           {"Title   with \t  gaps", "Title with gaps"},
           {"Title -–—|｜·.", "Title"},
           {"Title (out now!) more", "Title more"},
       }) {
    EXPECT_EQ(scrub(c.in), c.want) << c.in;
  }
}

// A doubled separator gives an empty segment instead of being merged, and a dash without blanks
// splits nothing.
TEST(SplitSegmentsTest, DashesWithBlanksSeparate) {
  EXPECT_EQ(splitSegments("a - b – c — d"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(splitSegments("a -  - b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(splitSegments("a-b"), (std::vector<std::string>{"a-b"}));
}

}  // namespace
}  // namespace mt::analysis::nameparse
