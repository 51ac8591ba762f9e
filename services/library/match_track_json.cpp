/*
 * Builds the tempo window and carries the match records to and from JSON. The writers emit
 * optional members through OptionalField, so an absent tag list or an absent result list leaves
 * its key out of the output. FromJSON resets the options, then reads each known key that is
 * present and not null.
 */
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/textfmt.h"
#include "services/library/match_track.h"

namespace mt::library {

TempoRange MatchTempoRange(double bpm, double tolerance) {
  // For bpm 120 and tolerance 0.06 this gives 0.94 * 120 / 2 = 56.4 up to 1.06 * 2 * 120 = 254.4.
  return {(1 - tolerance) * bpm / 2, (1 + tolerance) * 2 * bpm};
}

void WriteValue(json::Writer& w, const TrackAnalysis& a) {
  w.BeginObject();
  w.Field("path", a.Path);
  w.Field("name", a.Name);
  w.Field("key", a.Key);
  w.Field("scale", a.Scale);
  w.Field("keyConf", a.KeyConf);
  w.Field("bpm", a.BPM);
  w.Field("bpmConf", a.BPMConf);
  w.Field("duration", a.Duration);
  w.OptionalField("tags", a.Tags);
  w.OptionalField("compatibleKeys", a.CompatibleKeys);
  w.EndObject();
}

void WriteValue(json::Writer& w, const MatchResult& r) {
  w.BeginObject();
  w.Field("analysis", r.Analysis);
  w.OptionalField("samples", r.Samples);
  w.OptionalField("tracks", r.Tracks);
  w.EndObject();
}

Result<void> FromJSON(const nlohmann::json& j, MatchOpts& o) {
  if (!j.is_object()) return Fail(Sprintf("want an object, got %s", j.type_name()));
  // Reset first, so that keys missing from `j` end up as zero values rather than left over from an
  // earlier read.
  o = MatchOpts{};
  try {
    auto get = [&](const char* key, auto& out) {
      auto it = j.find(key);
      // A null is skipped like a missing key. A value of the wrong type throws and is caught
      // below.
      if (it != j.end() && !it->is_null()) it->get_to(out);
    };
    get("k", o.K);
    get("timbreWeight", o.TimbreWeight);
    get("rhythmWeight", o.RhythmWeight);
    get("pitchWeight", o.PitchWeight);
    get("bpmTolerancePct", o.BPMTolerancePct);
    get("useKeyFilter", o.UseKeyFilter);
    get("useBpmFilter", o.UseBPMFilter);
    get("useCategoryFilter", o.UseCategoryFilter);
    get("target", o.Target);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Sprintf("invalid match options: %s", e.what()));
  }
  return {};
}

}  // namespace mt::library
