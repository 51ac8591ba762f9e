// Selection of samples in plain words: plan, filter, relaxing stages.
#include "services/library/ai_select.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <utility>

#include "base/context.h"
#include "base/json.h"
#include "base/log.h"
#include "base/textfmt.h"
#include "services/ai/tagger.h"
#include "services/ai/taxonomy.h"
#include "services/library/service.h"

namespace mt::library {
namespace {

// The planner gets its own deadline: a page that goes away must not cut a
// plan short, and a slow model must not hold the page for long.
constexpr auto kPlanTimeout = std::chrono::seconds(30);

// Keeps the order the query returned, which is the order AISelectResult.SampleIDs promises.
std::vector<int64_t> sampleIDs(const std::vector<db::Sample>& samples) {
  std::vector<int64_t> ids;
  ids.reserve(samples.size());
  for (const auto& s : samples) ids.push_back(s.ID);
  return ids;
}

// Writes each pair as {Key:… Scale:…}, separated by spaces and wrapped in brackets. For example,
// one pair C and minor gives [{Key:C Scale:minor}], and an empty list gives [].
std::string keyScalesText(const std::vector<db::KeyScalePair>& pairs) {
  std::string out = "[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ' ';
    out += Sprintf("{Key:%s Scale:%s}", pairs[i].Key, pairs[i].Scale);
  }
  return out + "]";
}

}  // namespace

// Reads only limit, sortBy and sortDir. A missing or null key leaves that field as it was, so the
// caller's preset values survive. A value of the wrong type makes get_to throw, and the exception
// becomes a bad field error; for example, limit given as the string "five" fails.
Result<void> FromJSON(const nlohmann::json& j, AISelectOptions& o) {
  if (!j.is_object()) return Fail(Sprintf("want an object, got %s", j.type_name()));
  try {
    auto get = [&](const char* key, auto& out) {
      auto it = j.find(key);
      if (it != j.end() && !it->is_null()) it->get_to(out);
    };
    get("limit", o.Limit);
    get("sortBy", o.SortBy);
    get("sortDir", o.SortDir);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Sprintf("bad field: %s", e.what()));
  }
  return {};
}

void WriteValue(json::Writer& w, const AISelectAttempt& a) {
  w.BeginObject();
  w.Field("label", a.Label);
  w.Field("filter", a.Filter);
  w.Field("count", a.Count);
  w.Field("selected", a.Selected);
  w.EndObject();
}

void WriteValue(json::Writer& w, const AISelectResult& r) {
  w.BeginObject();
  w.Field("query", r.Query);
  // An empty SampleIDs is written as null rather than [], as the result JSON test expects.
  w.ArrayOrNullField("sampleIds", r.SampleIDs);
  w.Field("count", r.Count);
  w.Field("usedAI", r.UsedAI);
  w.Field("spec", r.Spec);
  w.Field("plannedFilter", r.PlannedFilter);
  w.Field("filter", r.Filter);
  w.ArrayOrNullField("attempts", r.Attempts);
  w.EndObject();
}

db::SampleFilter specToFilter(int limit, const std::string& sort_by, const std::string& sort_dir,
                              const ai::SelectionSpec& spec) {
  // SampleFilterFromSpec supplies the criteria and the limit rule (0 or less becomes 2000); the
  // sort is then always taken from the caller's options.
  db::SampleFilter f = db::SampleFilterFromSpec(spec, limit);
  // Without a sort of the caller's the query's own default order applies.
  f.SortBy = sort_by;
  f.SortDir = sort_dir;
  return f;
}

// Works on a copy. It clears key, scale, the tempo, duration and brightness bounds, and both loop
// flags, setting each bound to 0 as in a default filter. Search text, tags and folder segments
// remain, so the second stage still narrows the selection.
db::SampleFilter withoutSoftConstraints(db::SampleFilter f) {
  f.Key.clear();
  f.Scale.clear();
  f.BPMMin = f.BPMMax = 0;
  f.DurationMin = f.DurationMax = 0;
  f.BrightnessMin = f.BrightnessMax = 0;
  f.LoopOnly = false;
  f.OneShotOnly = false;
  return f;
}

// Applied to the already relaxed filter for the last stage, so only search text and folder
// segments remain. TagMode is cleared together with the tags; sameSelectionFilter ignores TagMode
// when neither filter has tags.
db::SampleFilter withoutTaxonomyConstraints(db::SampleFilter f) {
  f.Tag.clear();
  f.Tags.clear();
  f.TagMode.clear();
  return f;
}

// The guard that keeps relaxed stages from listing the whole library. Any search text, single tag,
// tag list or folder segment counts as a signal; acoustic bounds alone do not.
bool hasPositiveTextSignal(const db::SampleFilter& f) {
  return !f.Search.empty() || !f.Tag.empty() || !f.Tags.empty() || !f.PathSegments.empty();
}

bool sameSelectionFilter(const db::SampleFilter& a, const db::SampleFilter& b) {
  // A tag mode matters only beside tags: the planner always names one, and
  // the last stage clears it with the tags, which must not count as a new
  // query when the plan had no tags.
  const bool tagged = !a.Tag.empty() || !a.Tags.empty() || !b.Tag.empty() || !b.Tags.empty();
  // Vectors compare element by element, so tags {a, b} and {b, a} count as different. Bounds are
  // compared with ==, so even 1e-9 differs from 0.
  return a.Search == b.Search && a.Key == b.Key && a.Scale == b.Scale && a.BPMMin == b.BPMMin &&
         a.BPMMax == b.BPMMax && a.DurationMin == b.DurationMin && a.DurationMax == b.DurationMax &&
         a.BrightnessMin == b.BrightnessMin && a.BrightnessMax == b.BrightnessMax && a.LoopOnly == b.LoopOnly &&
         a.OneShotOnly == b.OneShotOnly && a.Tag == b.Tag && (!tagged || a.TagMode == b.TagMode) && a.PathMode == b.PathMode &&
         a.Tags == b.Tags && a.PathSegments == b.PathSegments;
}

// Only used for the source= field of the log lines.
std::string_view selectionSource(bool used_ai) { return used_ai ? "ai" : "heuristic"; }

// Names every field in a fixed order, so the lines of two stages can be compared by eye. The tests
// match on this text, so changing the order or the names breaks them.
std::string filterLogText(const db::SampleFilter& f) {
  return Sprintf(
      "{FolderID:%d Search:%s Limit:%d Offset:%d SortBy:%s SortDir:%s Key:%s Scale:%s KeyScales:%s BPMMin:%v "
      "BPMMax:%v DurationMin:%v DurationMax:%v BrightnessMin:%v BrightnessMax:%v LoopOnly:%v OneShotOnly:%v "
      "FavoritesOnly:%v IDs:%v Tag:%s Tags:%v TagMode:%s PathSegments:%v PathMode:%s}",
      f.FolderID, f.Search, f.Limit, f.Offset, f.SortBy, f.SortDir, f.Key, f.Scale, keyScalesText(f.KeyScales),
      f.BPMMin, f.BPMMax, f.DurationMin, f.DurationMax, f.BrightnessMin, f.BrightnessMax, f.LoopOnly,
      f.OneShotOnly, f.FavoritesOnly, f.IDs, f.Tag, f.Tags, f.TagMode, f.PathSegments, f.PathMode);
}

// Offers the planner only tags that are in use (Count above 0), every folder segment name and all
// taxonomy term names. If ListTags fails or returns no list, the tags stay empty; if
// PathSegmentNames fails, the segments stay empty. Neither failure stops the selection.
ai::Vocabulary Service::buildVocabulary() {
  ai::Vocabulary v;
  if (auto tags = store_->ListTags(); tags && *tags) {
    for (const auto& t : **tags) {
      if (t.Count > 0) v.Tags.push_back(t.Name);
    }
  }
  if (auto segments = store_->PathSegmentNames()) v.PathSegments = std::move(*segments);
  v.Categories = ai::AllTermNames();
  return v;
}

// Plans the request, then queries up to three relaxing stages and returns the first one that finds
// samples. Without a store it returns the query alone, with no error and no attempts.
Result<AISelectResult> Service::AISelectSamples(const std::string& request, const AISelectOptions& options) {
  AISelectResult result;
  result.Query = request;
  if (store_ == nullptr) return result;

  const ai::Vocabulary vocabulary = buildVocabulary();
  ai::SelectionSpec plan;
  ai::Tagger* planner = tagger();
  bool planned = false;
  // The model is tried only when a provider is configured. A planner error is logged and the
  // keyword heuristic plans instead, so a failing model never fails the call.
  if (planner != nullptr && planner->HasProvider()) {
    auto deadline = WithTimeout(Background(), kPlanTimeout);
    auto spec = planner->PlanSelection(deadline.ctx, request, vocabulary);
    // Cancelled as soon as the planner returns, whatever the outcome.
    deadline.cancel();
    if (spec) {
      plan = std::move(*spec);
      planned = true;
      result.UsedAI = true;
    } else {
      log::Printf("[AISelect] planner failed query=%q; using heuristic: %v", request, spec.error());
    }
  }
  if (!planned) plan = ai::HeuristicSelection(request, vocabulary);

  result.Spec = plan;
  result.PlannedFilter = specToFilter(options.Limit, options.SortBy, options.SortDir, plan);
  // The third stage is built from the second, so it drops the acoustic bounds as well as the tags.
  const db::SampleFilter relaxed = withoutSoftConstraints(result.PlannedFilter);
  const std::array<std::pair<std::string_view, db::SampleFilter>, 3> stages = {{
      {kStageExact, result.PlannedFilter},
      {kStageNoAcoustic, relaxed},
      {kStageFolderOrText, withoutTaxonomyConstraints(relaxed)},
  }};
  const std::string_view source = selectionSource(result.UsedAI);

  for (size_t i = 0; i < stages.size(); ++i) {
    const auto& [label, filter] = stages[i];
    // Skips a stage that would select the same samples as the last stage queried. For example, a
    // plan with no acoustic constraints makes the second stage equal to the first. The comparison
    // is with the last attempt only.
    if (!result.Attempts.empty() && sameSelectionFilter(result.Attempts.back().Filter, filter)) continue;
    // Only relaxed stages need a signal. The exact stage always runs, even when its plan holds
    // only acoustic bounds.
    if (i > 0 && !hasPositiveTextSignal(filter)) continue;
    auto samples = store_->ListSamples(filter);
    if (!samples) {
      log::Printf("[AISelect] query=%q stage=%q failed: %v", request, label, samples.error());
      // One failing query fails the whole call; the attempts made so far are not returned.
      return Fail(samples.error());
    }
    const int found = static_cast<int>(samples->size());
    result.Attempts.push_back({std::string(label), filter, found, false});
    log::Printf("[AISelect] query=%q source=%s stage=%q count=%d filter=%s", request, source, label, found,
                filterLogText(filter));
    // The first stage with any match answers, and the later stages are never queried.
    if (found > 0) {
      result.Attempts.back().Selected = true;
      result.Filter = filter;
      result.SampleIDs = sampleIDs(*samples);
      result.Count = found;
      return result;
    }
  }
  // Nothing matched. At least the exact stage was queried, since it is never skipped, and the
  // result reports the planned filter with Count 0 and no ids.
  result.Filter = result.PlannedFilter;
  log::Printf("[AISelect] query=%q source=%s no matches after %d stage(s)", request, source,
              static_cast<int>(result.Attempts.size()));
  return result;
}

}  // namespace mt::library
