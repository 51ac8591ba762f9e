// The sample filter: the one query record that selects samples, and its
// translation into an SQL condition over `samples` (buildWhere) that every
// filtered sample query shares, with the sort rule of sample lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"

namespace mt::json {
class Writer;
}
namespace mt::ai {
struct SelectionSpec;
}

namespace mt::db {

class Stmt;

// One alternative of a key filter; an empty Scale means any scale.
struct KeyScalePair {
  std::string Key;
  std::string Scale;
  bool operator==(const KeyScalePair&) const = default;
};

// The zero value of each field sets no condition.
struct SampleFilter {
  int64_t FolderID = 0;
  std::string Search;
  int Limit = 0;
  int Offset = 0;
  std::string SortBy;
  std::string SortDir;
  std::string Key;
  std::string Scale;
  std::vector<KeyScalePair> KeyScales;
  double BPMMin = 0, BPMMax = 0;
  double DurationMin = 0, DurationMax = 0;
  double BrightnessMin = 0, BrightnessMax = 0;
  bool LoopOnly = false;
  bool OneShotOnly = false;
  bool FavoritesOnly = false;
  std::vector<int64_t> IDs;
  std::string Tag;
  std::vector<std::string> Tags;
  std::string TagMode;
  std::vector<std::string> PathSegments;
  std::string PathMode;
  bool operator==(const SampleFilter&) const = default;
};

// A value bound to one placeholder.
using SqlValue = std::variant<int64_t, double, std::string>;

// A condition over `samples` with its values in placeholder order. The text
// always begins with "1=1" and names columns without a table prefix.
struct Where {
  std::string SQL;
  std::vector<SqlValue> Args;
};

// Id lists longer than this are passed as one JSON array through
// json_each, so no filter runs into the bound-variable limit.
inline constexpr size_t kInlineIDs = 500;

Where buildWhere(const SampleFilter& f);

// Helpers of the filter builders (samples and tracks).
std::string placeholders(size_t n);
// One full-text phrase: signs with a meaning in FTS5 queries match as text.
std::string quotePhrase(std::string_view text);
// "id IN (...)" over `ids`, its values appended to `args`: inline up to
// kInlineIDs, else one JSON array through json_each.
std::string idListCondition(std::span<const int64_t> ids, std::vector<SqlValue>& args);
// The ORDER BY clause of a sample page (without the words ORDER BY); only
// columns of a fixed table ever reach it.
std::string orderByClause(const SampleFilter& f);
// The page size of ListSamples: Limit when 1..5000, else 500.
int pageSize(const SampleFilter& f);

// Binds `args` to the placeholders from `first` on.
void BindAll(Stmt& stmt, const std::vector<SqlValue>& args, int first = 1);

// A filter from a selection document: its text, tag, path, key and range
// settings, sorted by name ascending, `limit` (2000 when 0 or less) as page.
SampleFilter SampleFilterFromSpec(const ai::SelectionSpec& spec, int limit);

// Every key is written.
void WriteValue(json::Writer& w, const KeyScalePair& p);
void WriteValue(json::Writer& w, const SampleFilter& f);
// The filter from its JSON form; missing keys are zero values.
Result<SampleFilter> ParseSampleFilter(std::string_view json);
// The same from a parsed value (a bound call's argument).
Result<void> FromJSON(const nlohmann::json& j, SampleFilter& f);
// The cache-key rendering: the filter's full JSON form.
void AppendCacheKey(std::string& out, const SampleFilter& f);

}  // namespace mt::db

namespace mt::db {
// The page query of ListSamples for a filter and its condition (the values
// of the condition first, then page size and offset).
std::string samplePageSQL(const SampleFilter& f, const Where& w);
}  // namespace mt::db
