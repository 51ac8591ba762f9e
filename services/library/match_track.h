// The records of track matching: what the Discover page asks for when it
// drops an audio file (MatchOpts), what the analysis of that file found
// (TrackAnalysis) and the samples or tracks that fit it (MatchResult).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"
#include "services/analysis/key_notation.h"
#include "services/db/sample_filter.h"
#include "services/db/similarity.h"
#include "services/db/tracks.h"

namespace mt::json {
class Writer;
}

namespace mt::library {

// The similarity options sit at the top level of the JSON form.
struct MatchOpts : db::SimilarOpts {
  double BPMTolerancePct = 0;  // a fraction (0.06 is 6 %); 0 or less means 0.06
  bool UseKeyFilter = false;
  bool UseBPMFilter = false;
  bool UseCategoryFilter = false;  // samples only
  std::string Target;              // "tracks", else the samples

  // BPMTolerancePct, or 0.06 when it is 0 or less.
  double tolerance() const { return BPMTolerancePct > 0 ? BPMTolerancePct : 0.06; }
};

// The facts of the dropped file.
struct TrackAnalysis {
  std::string Path;
  std::string Name;
  std::string Key;    // empty when none was found
  std::string Scale;  // "major" or "minor"
  double KeyConf = 0;
  double BPM = 0;
  double BPMConf = 0;
  double Duration = 0;
  std::optional<std::vector<std::string>> Tags;  // absent without a tagger or when it failed
  std::optional<std::vector<analysis::KeyScale>> CompatibleKeys;  // absent without a key
};

// The list that was not searched is absent.
struct MatchResult {
  TrackAnalysis Analysis;
  std::optional<std::vector<db::SimilarResult>> Samples;
  std::optional<std::vector<db::SimilarTrackResult>> Tracks;
};

// The tempo window of the tempo filter around `bpm`, wide enough for half-
// and double-time material: (1 - t) * bpm / 2 to (1 + t) * 2 * bpm.
struct TempoRange {
  double Min = 0, Max = 0;
};
TempoRange MatchTempoRange(double bpm, double tolerance);

// Who may be a candidate: the compatible keys with the key filter on (none
// without a detected key: then the key does not restrict), the tempo
// window with the tempo filter on and a tempo above 0, and the tagger's
// tags (any of them) with the category filter on, for samples only. Empty
// parts restrict nothing.
struct MatchCandidates {
  std::vector<db::KeyScalePair> KeyScales;
  std::optional<TempoRange> Tempo;
  std::vector<std::string> Tags;
};
MatchCandidates matchCandidates(const TrackAnalysis& a, const MatchOpts& opts);

void WriteValue(json::Writer& w, const TrackAnalysis& a);
void WriteValue(json::Writer& w, const MatchResult& r);
// Missing and null keys are zero values.
Result<void> FromJSON(const nlohmann::json& j, MatchOpts& o);

}  // namespace mt::library
