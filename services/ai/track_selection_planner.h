// Turning a DJ's free-text request (a vibe, genre, tempo, era, key, energy,
// favourites) into a filter over the track library.
// Tagger::PlanTrackSelection asks the model, then confines and orders its
// answer; HeuristicTrackSelection reads keywords and patterns alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "services/ai/selection_planner.h"

namespace mt::ai {

struct TrackVocabulary {
  std::vector<std::string> Tags;
  std::vector<std::string> Genres;
  std::vector<std::string> Artists;  // shown to the model for reference only
};

// A filter over the track library. Numbers of 0 mean no bound.
struct TrackSelectionSpec {
  std::vector<std::string> Tags;
  std::string TagMode;  // "any" or "all"
  std::string Search;   // one substring for artist, label or title words
  std::string Genre;
  std::string Key;
  std::string Scale;  // "major", "minor" or empty
  double BPMMin = 0, BPMMax = 0;
  int EnergyMin = 0, EnergyMax = 0;  // 1-10
  int YearMin = 0, YearMax = 0;
  double DurationMin = 0, DurationMax = 0;  // seconds
  bool FavoritesOnly = false;
  std::string Notes;
  friend bool operator==(const TrackSelectionSpec&, const TrackSelectionSpec&) = default;
};

// A plan from the request's words and patterns: vocabulary tags and genre,
// a tempo range ("120-128 bpm", "around 124 bpm" as 120..128), years
// ("1995 to 1999", "90s", "1997"), a key ("f# minor"), energy words and
// favourites; the trimmed request as the search text when nothing was
// found. Never fails, calls nothing.
TrackSelectionSpec HeuristicTrackSelection(std::string_view request,
                                           const TrackVocabulary& vocabulary);

std::string buildTrackSelectionPrompt(std::string_view request, const TrackVocabulary& vocabulary);
// "no JSON object in LLM response" or "parse track selection JSON: %w".
Result<TrackSelectionSpec> parseTrackSelectionSpec(std::string_view reply);
// Tags and genre confined to the vocabulary (a genre that is only a tag
// moves to the tags), scale limited to major or minor, ranges ordered,
// energy bounds outside 0..10 cleared.
TrackSelectionSpec sanitizeTrackSpec(const TrackVocabulary& vocabulary, TrackSelectionSpec spec);

// The first entry whose trimmed form equals the trimmed value ignoring case,
// as the list holds it.
std::optional<std::string> matchVocabulary(std::string_view value,
                                           const std::vector<std::string>& list);

}  // namespace mt::ai
