// Sections of a music track from its loudness over half-second windows:
// where the intro ends, where drops and breakdowns start, where the outro
// starts, and an offset from which a short preview can start.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace mt::analysis {

struct Cue {
  double Position = 0;  // seconds from the start of the decoded audio
  std::string Kind;     // "intro", "drop", "breakdown" or "outro"
  std::string Label;    // "Intro", "Drop", "Breakdown" or "Outro"
};

struct Structure {
  std::vector<Cue> Cues;  // intro, then drops and breakdowns in time order, then outro
  double PreviewOffset = 0;  // seconds; −1 for no samples or no rate
};

// Never fails. `duration` (seconds, the decoded length) keeps the preview
// offset out of the last 15 %; 0 or less leaves it as found.
Structure DetectStructure(std::span<const double> samples, int sample_rate, double duration);

}  // namespace mt::analysis
