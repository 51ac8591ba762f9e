// Selection of samples in plain words: the records of Service::AISelectSamples
// and the rules by which a plan becomes a sample filter and is relaxed.
//
// The relaxing stages, in order, each queried only while the ones before
// found nothing:
//   "Exact plan"                    the planned filter;
//   "Without acoustic constraints"  key, scale and the tempo, duration,
//                                   brightness and loop bounds dropped;
//   "Folder or text match only"     the tags dropped too.
// A stage equal to the one queried before it is skipped, and so is a relaxed
// stage without search text, tags or folder segments: it would list the
// whole library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"
#include "services/ai/selection_planner.h"
#include "services/db/sample_filter.h"

namespace mt::json {
class Writer;
}

namespace mt::library {

struct AISelectOptions {
  int Limit = 0;  // below 1: 2000 (the query caps it: 1..5000, else 500)
  std::string SortBy;   // empty: the query's default order, by name
  std::string SortDir;
};

// One stage that was queried.
struct AISelectAttempt {
  std::string Label;
  db::SampleFilter Filter;
  int Count = 0;
  bool Selected = false;  // its samples are the answer
};

struct AISelectResult {
  std::string Query;
  std::vector<int64_t> SampleIDs;  // of the answering stage, in query order
  int Count = 0;
  bool UsedAI = false;  // the model planned it (else the keyword heuristics)
  ai::SelectionSpec Spec;
  db::SampleFilter PlannedFilter;
  db::SampleFilter Filter;  // the answering stage's, else the planned one
  std::vector<AISelectAttempt> Attempts;
};

Result<void> FromJSON(const nlohmann::json& j, AISelectOptions& o);
void WriteValue(json::Writer& w, const AISelectAttempt& a);
void WriteValue(json::Writer& w, const AISelectResult& r);

inline constexpr std::string_view kStageExact = "Exact plan";
inline constexpr std::string_view kStageNoAcoustic = "Without acoustic constraints";
inline constexpr std::string_view kStageFolderOrText = "Folder or text match only";

// The plan as a filter: its search, tags, folder segments, key, bounds and
// flags; `limit` when 1 or more, else 2000; the sort only when given.
db::SampleFilter specToFilter(int limit, const std::string& sort_by, const std::string& sort_dir,
                              const ai::SelectionSpec& spec);
db::SampleFilter withoutSoftConstraints(db::SampleFilter f);
db::SampleFilter withoutTaxonomyConstraints(db::SampleFilter f);
bool hasPositiveTextSignal(const db::SampleFilter& f);
// Whether two filters select the same samples by their criteria (folder,
// paging, sort, key-scale pairs, favourites and ids are not compared, nor
// the tag mode when neither filter has a tag).
bool sameSelectionFilter(const db::SampleFilter& a, const db::SampleFilter& b);
std::string_view selectionSource(bool used_ai);
// The filter with each field's name beside its value, for the log.
std::string filterLogText(const db::SampleFilter& f);

}  // namespace mt::library
