// The JSON form of a sample selection plan, as the selection answers carry it.
#include "base/json.h"
#include "services/ai/selection_planner.h"

namespace mt::ai {

// Writes every field in the order of the prompt's JSON shape, using the keys parseSelectionSpec
// reads. Zero bounds and false flags are written as they stand, not omitted.
void WriteValue(json::Writer& w, const SelectionSpec& spec) {
  w.BeginObject();
  // ArrayOrNullField writes an empty list as null.
  w.ArrayOrNullField("tags", spec.Tags);
  w.Field("tagMode", spec.TagMode);
  w.ArrayOrNullField("pathSegments", spec.PathSegments);
  w.Field("pathMode", spec.PathMode);
  w.Field("search", spec.Search);
  w.Field("key", spec.Key);
  w.Field("scale", spec.Scale);
  w.Field("bpmMin", spec.BPMMin);
  w.Field("bpmMax", spec.BPMMax);
  w.Field("durationMin", spec.DurationMin);
  w.Field("durationMax", spec.DurationMax);
  w.Field("brightnessMin", spec.BrightnessMin);
  w.Field("brightnessMax", spec.BrightnessMax);
  w.Field("loopOnly", spec.LoopOnly);
  w.Field("oneShotOnly", spec.OneShotOnly);
  w.Field("notes", spec.Notes);
  w.EndObject();
}

}  // namespace mt::ai
