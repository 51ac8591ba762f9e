// The compiled name patterns, built once on first use and shared by every
// thread (RE2 matching is const and thread-safe). RE2 semantics are the ones
// the patterns were written for: leftmost-first alternation, ASCII \b and \d,
// \s as [\t\n\f\r ], (?i) with Unicode folding, and classes of code points
// ("♯", "♭", "｜" and "：" are one character each).
#pragma once

#include <re2/re2.h>

namespace mt::analysis::nameparse {

struct FileNamePatterns {
  RE2 tempoBeforeWord;
  RE2 tempoAfterWord;
  RE2 keyLabel;
  RE2 noteWithQuality;
  RE2 noteWithM;
  RE2 noteWithAccidental;
  RE2 modeWord;
  RE2 noteWithModeWord;
  RE2 noKey;
  RE2 bareNote;
  RE2 twoOrThreeDigits;
  RE2 numberWithUnit;
};

struct TrackNamePatterns {
  RE2 trailingBracketID;
  RE2 videoID;
  RE2 numericPrefixID;
  RE2 leadingNumbering;
  RE2 bracketedNumber;
  RE2 promotion;
  RE2 premiere;
  RE2 whiteSpace;
  RE2 numberedSegment;
};

const FileNamePatterns& FilePatterns();
const TrackNamePatterns& TrackPatterns();

}  // namespace mt::analysis::nameparse
