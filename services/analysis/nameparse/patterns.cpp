#include "services/analysis/nameparse/patterns.h"

#include <cstdlib>

#include "base/log.h"

namespace mt::analysis::nameparse {
namespace {

// The patterns are fixed texts: one that does not compile is a fault of this
// file, found by the first test run.
void MustCompile(const RE2& re) {
  if (!re.ok()) {
    log::Printf("[nameparse] pattern %q does not compile: %s", re.pattern(), re.error());
    std::abort();
  }
}

}  // namespace

// Built on first use and kept for the life of the process.
const FileNamePatterns& FilePatterns() {
  static const FileNamePatterns* patterns = [] {
    auto* p = new FileNamePatterns{
        .tempoBeforeWord{R"((?i)(?:^|[^0-9])(\d{2,3})\s?bpm)"},
        .tempoAfterWord{R"((?i)bpm\s?(\d{2,3}))"},
        // Ends in a boundary that also holds after "#", "♯" or "♭": a plain
        // \b there fails at the end of the text, and backing off to the bare
        // letter would read "Key C#" as C.
        .keyLabel{R"((?i)\bkey\s*[:=]?\s*([A-Ga-g][#b♯♭]?)\s?(maj(?:or)?|min(?:or)?|m)?(?:[^0-9A-Za-z_]|$))"},
        .noteWithQuality{R"((?i)(?:^|[\s_.\-])([A-Ga-g][#b♯♭]?)(minor|major|maj|min)(?:[\s_.\-]|$))"},
        // Case-sensitive on purpose: "FM synth" names no key.
        .noteWithM{R"((?:^|[\s_.\-])([A-Ga-g][#b♯♭]?)m(?:[\s_.\-]|$))"},
        .noteWithAccidental{R"((?:^|[\s_.\-])([A-Ga-g][#b♯♭])(?:[\s_.\-]|$))"},
        .modeWord{R"((?i)\b(phrygian|dorian|lydian|mixolydian|aeolian|locrian|harmonic\s*minor)\b)"},
        .noteWithModeWord{
            R"((?i)(?:^|[\s_.\-])([A-Ga-g][#b♯♭]?)\s+(phrygian|dorian|lydian|mixolydian|aeolian|locrian|harmonic\s*minor)\b)"},
        .noKey{R"((?i)\bno\s*key\b)"},
        .bareNote{R"(^[A-Ga-g][#b♯♭]?$)"},
        .twoOrThreeDigits{R"(^\d{2,3}$)"},
        .numberWithUnit{R"((?i)^\d{2,3}(hz|khz|db|bit|k|ms|s|st|vol)$)"},
    };
    for (const RE2* re : {&p->tempoBeforeWord, &p->tempoAfterWord, &p->keyLabel, &p->noteWithQuality,
                          &p->noteWithM, &p->noteWithAccidental, &p->modeWord, &p->noteWithModeWord,
                          &p->noKey, &p->bareNote, &p->twoOrThreeDigits, &p->numberWithUnit}) {
      MustCompile(*re);
    }
    return p;
  }();
  return *patterns;
}

const TrackNamePatterns& TrackPatterns() {
  static const TrackNamePatterns* patterns = [] {
    auto* p = new TrackNamePatterns{
        .trailingBracketID{R"(\s*\[[0-9A-Za-z_\-]{6,}\]\s*$)"},
        .videoID{R"(\[([0-9A-Za-z_-]{11})\]\s*(?:\.[^.]+)?$)"},
        .numericPrefixID{R"(^\d{6,}_)"},
        .leadingNumbering{R"(^\s*\d{1,3}[\s.\-]+(?:[IVXLC]+\s*-\s*)?(?:\d{1,3}[\s.]+)?)"},
        .bracketedNumber{R"(^\s*\[\d{2,3}\]\s*)"},
        .promotion{
            R"((?i)[\[(｜|]?\s*(free\s*d/?l|free\s*download|out\s*now[^)\]]*|official\s*hq\s*download|radio\s*edit)\s*[\])]?)"},
        .premiere{R"((?i)^\s*premiere\s*[:：]\s*)"},
        .whiteSpace{R"(\s+)"},
        .numberedSegment{R"(^\d{1,3}(?:\s+\d{1,3})?[\s.]+(.+)$)"},
    };
    for (const RE2* re : {&p->trailingBracketID, &p->videoID, &p->numericPrefixID, &p->leadingNumbering,
                          &p->bracketedNumber, &p->promotion, &p->premiere, &p->whiteSpace,
                          &p->numberedSegment}) {
      MustCompile(*re);
    }
    return p;
  }();
  return *patterns;
}

}  // namespace mt::analysis::nameparse
