// Turning a free-text request for a drum pattern into a PatternSpec: genre,
// tempo, key, scale, swing, bars and up to one sixteen-step row per role.
// Tagger::PlanPattern asks the model; HeuristicPattern picks a genre and two
// flags from keywords. The genres are the names of the pattern engine's
// templates, passed in by the caller, who also checks the ranges: the plan
// comes back as the model wrote it, unvalidated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace mt::ai {

// The nine roles a row may have.
inline constexpr const char* kPatternRoles[] = {"kick", "snare", "clap", "hat", "openhat",
                                                "tom",  "ride",  "perc", "bass"};

struct SpecTrack {
  std::string Role;
  std::vector<int> Steps;    // sixteen entries: 0 no hit, 1..127 velocity
  std::vector<int> Degrees;  // "bass": the scale degree of each hit
  friend bool operator==(const SpecTrack&, const SpecTrack&) = default;
};

struct PatternSpec {
  std::string Genre;
  double BPM = 0;  // 0: the genre's default
  std::string Key;
  std::string Scale;  // "major" or "minor"
  double Swing = 0;   // 0..1
  int Bars = 0;       // 1..8
  std::vector<SpecTrack> Tracks;
  bool IncludeBass = false;
  std::string Notes;
  friend bool operator==(const PatternSpec&, const PatternSpec&) = default;
};

// A plan from keywords: the longest reference genre named in the request
// (as a substring), else the longest keyword of the built-in table, else
// the first reference genre; "major" anywhere makes the scale major, "no
// bass" or "drums only" drops the bassline. One bar, no tracks, tempo and
// swing 0. Never fails, calls nothing. Of two equally long table keywords
// the one earlier in the table wins.
PatternSpec HeuristicPattern(std::string_view request, const std::vector<std::string>& genres);

std::string buildPatternPrompt(std::string_view request, const std::vector<std::string>& genres);
// "no JSON object in LLM response" or "parse pattern JSON: %w"; absent keys
// stay zero (an absent "includeBass" is false).
Result<PatternSpec> parsePatternSpec(std::string_view reply);

}  // namespace mt::ai
