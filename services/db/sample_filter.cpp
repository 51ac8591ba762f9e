/*
 * Turns a SampleFilter into SQL over `samples`: buildWhere adds one "AND" condition per set field
 * and appends its values in placeholder order, and orderByClause maps the sort key through a fixed
 * table. The filter also round-trips through JSON. WriteValue writes every field, and FromJSON
 * resets the filter and then reads whichever keys are present. That complete JSON text is also the
 * filter's cache key. SampleFilterFromSpec builds a filter from a selection spec.
 */
#include "services/db/sample_filter.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/utf8.h"
#include "services/ai/selection_planner.h"
#include "services/db/sqlite.h"

namespace mt::db {
namespace {

// One allowed sort key. Nullable marks a column that may hold NULL, which needs the extra ordering
// term in orderByClause to put missing values last.
struct SortColumn {
  std::string_view key;
  std::string_view column;
  bool nullable;
};

// Sort key to column: nothing else ever reaches ORDER BY.
constexpr SortColumn kSampleSortColumns[] = {
    {"name", "name", false},       {"duration", "duration", true}, {"bpm", "bpm", true},
    {"musical_key", "musical_key", true}, {"key", "musical_key", true}, {"size", "size", false},
    {"mtime", "mtime", false},
};

}  // namespace

// Joins n question marks with commas, so n=3 gives "?,?,?" and n=0 gives an empty string.
std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

// Wraps the text in double quotes and doubles each inner quote, so ki"ck becomes "ki""ck". FTS5
// then reads the whole text as one phrase. Bytes are copied one at a time, so UTF-8 passes through
// unchanged.
std::string quotePhrase(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// At 500 ids or fewer, each id gets its own placeholder. At 501 or more, the whole list is bound
// as a single JSON text, so the condition uses one placeholder however long the list is.
std::string idListCondition(std::span<const int64_t> ids, std::vector<SqlValue>& args) {
  if (ids.size() <= kInlineIDs) {
    for (int64_t id : ids) args.emplace_back(id);
    return "id IN (" + placeholders(ids.size()) + ")";
  }
  json::Writer jw;
  jw.Value(std::vector<int64_t>(ids.begin(), ids.end()));
  args.emplace_back(jw.Take());
  return "id IN (SELECT value FROM json_each(?))";
}

// The leading "1=1" lets every condition be joined with " AND ", and an empty filter yields just
// "1=1". Each branch pushes its values in the same order as it writes its placeholders, and
// BindAll relies on that order.
Where buildWhere(const SampleFilter& f) {
  Where w{"1=1", {}};
  auto add = [&](std::string_view cond) {
    w.SQL += " AND ";
    w.SQL += cond;
  };
  // A folder id of 0 or below sets no condition.
  if (f.FolderID > 0) {
    add("folder_id = ?");
    w.Args.emplace_back(f.FolderID);
  }
  // Emptiness is checked before trimming, so blanks-only input reaches the LIKE branch as the
  // pattern "%%" and matches every row. Length is counted in code points, not bytes: "fé" is three
  // bytes but two code points and uses LIKE. Three or more code points go through full text as one
  // quoted phrase. The LIKE pattern is not escaped, so % and _ typed by the user act as wildcards.
  if (!f.Search.empty()) {
    std::string_view text = utf8::TrimSpace(f.Search);
    if (utf8::RuneCount(text) < 3) {
      add("(name LIKE ? OR rel_path LIKE ?)");
      std::string pattern = "%" + std::string(text) + "%";
      w.Args.emplace_back(pattern);
      w.Args.emplace_back(pattern);
    } else {
      add("id IN (SELECT rowid FROM samples_fts WHERE samples_fts MATCH ?)");
      w.Args.emplace_back(quotePhrase(text));
    }
  }
  if (!f.Key.empty()) {
    add("musical_key = ?");
    w.Args.emplace_back(f.Key);
  }
  if (!f.Scale.empty()) {
    add("scale = ?");
    w.Args.emplace_back(f.Scale);
  }
  // Pairs with an empty key are skipped, and the rest are joined by OR. If every pair is skipped,
  // no condition is added. This group is ANDed with Key and Scale, so Key "C" plus the pair ("A",
  // any scale) matches nothing.
  if (!f.KeyScales.empty()) {
    std::string alts;
    for (const auto& p : f.KeyScales) {
      if (p.Key.empty()) continue;
      if (!alts.empty()) alts += " OR ";
      if (!p.Scale.empty()) {
        alts += "(musical_key = ? AND scale = ?)";
        w.Args.emplace_back(p.Key);
        w.Args.emplace_back(p.Scale);
      } else {
        alts += "musical_key = ?";
        w.Args.emplace_back(p.Key);
      }
    }
    if (!alts.empty()) add("(" + alts + ")");
  }
  // Only positive bounds apply, so 0 means unbounded. A comparison against a NULL column is never
  // true, so any bound also drops rows where that value is missing.
  auto bound = [&](double v, std::string_view cond) {
    if (v > 0) {
      add(cond);
      w.Args.emplace_back(v);
    }
  };
  bound(f.BPMMin, "bpm >= ?");
  bound(f.BPMMax, "bpm <= ?");
  bound(f.DurationMin, "duration >= ?");
  bound(f.DurationMax, "duration <= ?");
  bound(f.BrightnessMin, "brightness >= ?");
  bound(f.BrightnessMax, "brightness <= ?");
  // With both flags set, the two conditions contradict each other and no row matches.
  if (f.LoopOnly) add("is_loop = 1");
  if (f.OneShotOnly) add("is_loop = 0");
  if (f.FavoritesOnly) add("favorite = 1");
  if (!f.IDs.empty()) add(idListCondition(f.IDs, w.Args));
  // Matches any tag with this name, whatever its group.
  if (!f.Tag.empty()) {
    add("id IN (SELECT st.sample_id FROM sample_tags st JOIN tags t ON t.id = st.tag_id WHERE t.name = ?)");
    w.Args.emplace_back(f.Tag);
  }
  // Only the exact mode "any" matches samples carrying at least one of the names. Every other
  // mode, including empty or unknown text, requires all of them: matching rows are grouped per
  // sample and the count of distinct names must equal the list size. Counting distinct names means
  // one name that exists in two groups counts once. The count is pushed after the names, which is
  // where its placeholder sits.
  if (!f.Tags.empty()) {
    std::string cond = "id IN (SELECT st.sample_id FROM sample_tags st JOIN tags t ON t.id = st.tag_id WHERE t.name IN (" +
                       placeholders(f.Tags.size());
    for (const auto& t : f.Tags) w.Args.emplace_back(t);
    if (f.TagMode == "any") {
      cond += "))";
    } else {
      cond += ") GROUP BY st.sample_id HAVING COUNT(DISTINCT t.name) = ?)";
      w.Args.emplace_back(static_cast<int64_t>(f.Tags.size()));
    }
    add(cond);
  }
  // Same any/all rule as for tags, applied to single folder names at any depth.
  if (!f.PathSegments.empty()) {
    std::string cond =
        "id IN (SELECT sample_id FROM sample_path_segments WHERE segment IN (" + placeholders(f.PathSegments.size());
    for (const auto& s : f.PathSegments) w.Args.emplace_back(s);
    if (f.PathMode == "any") {
      cond += "))";
    } else {
      cond += ") GROUP BY sample_id HAVING COUNT(DISTINCT segment) = ?)";
      w.Args.emplace_back(static_cast<int64_t>(f.PathSegments.size()));
    }
    add(cond);
  }
  return w;
}

// An unknown or empty SortBy falls back to name. Only the exact text "desc" sorts descending, so
// "DESC" sorts ascending. Id breaks ties in the same direction. SQLite orders NULL below every
// value, so descending already puts NULLs last. Ascending on a nullable column sorts first on
// "(col IS NULL)": false (0) comes before true (1), giving for example "(bpm IS NULL), bpm ASC, id
// ASC".
std::string orderByClause(const SampleFilter& f) {
  std::string_view column = "name";
  bool nullable = false;
  for (const auto& c : kSampleSortColumns) {
    if (c.key == f.SortBy) {
      column = c.column;
      nullable = c.nullable;
      break;
    }
  }
  const bool desc = f.SortDir == "desc";
  std::string col(column);
  if (!nullable || desc) {
    const char* dir = desc ? "DESC" : "ASC";
    return col + " " + dir + ", id " + dir;
  }
  return "(" + col + " IS NULL), " + col + " ASC, id ASC";
}

int pageSize(const SampleFilter& f) { return f.Limit >= 1 && f.Limit <= 5000 ? f.Limit : 500; }

// std::visit picks the Bind overload matching the held type (int64_t, double or string) for
// positions first, first+1, and so on.
void BindAll(Stmt& stmt, const std::vector<SqlValue>& args, int first) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::visit([&](const auto& v) { stmt.Bind(first + static_cast<int>(i), v); }, args[i]);
  }
}

// Fields not copied here (folder, ids, single tag, favourites, key-scale pairs, offset) keep their
// zero values and so set no condition.
SampleFilter SampleFilterFromSpec(const ai::SelectionSpec& spec, int limit) {
  SampleFilter f;
  f.SortBy = "name";
  f.SortDir = "asc";
  f.Search = spec.Search;
  f.Tags = spec.Tags;
  f.TagMode = spec.TagMode;
  f.PathSegments = spec.PathSegments;
  f.PathMode = spec.PathMode;
  f.Key = spec.Key;
  f.Scale = spec.Scale;
  f.BPMMin = spec.BPMMin;
  f.BPMMax = spec.BPMMax;
  f.DurationMin = spec.DurationMin;
  f.DurationMax = spec.DurationMax;
  f.BrightnessMin = spec.BrightnessMin;
  f.BrightnessMax = spec.BrightnessMax;
  f.LoopOnly = spec.LoopOnly;
  f.OneShotOnly = spec.OneShotOnly;
  f.Limit = limit > 0 ? limit : 2000;
  return f;
}

void WriteValue(json::Writer& w, const KeyScalePair& p) {
  w.BeginObject();
  w.Field("key", p.Key);
  w.Field("scale", p.Scale);
  w.EndObject();
}

// Every field is written in a fixed order, zeros and empty values included. This complete form is
// what lets AppendCacheKey tell any two different filters apart.
void WriteValue(json::Writer& w, const SampleFilter& f) {
  w.BeginObject();
  w.Field("folderId", f.FolderID);
  w.Field("search", f.Search);
  w.Field("limit", f.Limit);
  w.Field("offset", f.Offset);
  w.Field("sortBy", f.SortBy);
  w.Field("sortDir", f.SortDir);
  w.Field("key", f.Key);
  w.Field("scale", f.Scale);
  w.Field("keyScales", f.KeyScales);
  w.Field("bpmMin", f.BPMMin);
  w.Field("bpmMax", f.BPMMax);
  w.Field("durationMin", f.DurationMin);
  w.Field("durationMax", f.DurationMax);
  w.Field("brightnessMin", f.BrightnessMin);
  w.Field("brightnessMax", f.BrightnessMax);
  w.Field("loopOnly", f.LoopOnly);
  w.Field("oneShotOnly", f.OneShotOnly);
  w.Field("favoritesOnly", f.FavoritesOnly);
  w.Field("ids", f.IDs);
  w.Field("tag", f.Tag);
  w.Field("tags", f.Tags);
  w.Field("tagMode", f.TagMode);
  w.Field("pathSegments", f.PathSegments);
  w.Field("pathMode", f.PathMode);
  w.EndObject();
}

Result<SampleFilter> ParseSampleFilter(std::string_view text) {
  // Parsing with exceptions turned off marks bad syntax as discarded instead of throwing. A valid
  // value that is not an object is rejected as well.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error("invalid sample filter"));
  SampleFilter f;
  if (auto r = FromJSON(j, f); !r) return Fail(r.error());
  return f;
}

Result<void> FromJSON(const nlohmann::json& j, SampleFilter& f) {
  if (!j.is_object()) return Fail(Error("invalid sample filter"));
  // The reset keeps fields from an earlier filter from surviving when their keys are missing. A
  // key that is absent or null leaves the field at its zero value.
  f = SampleFilter{};
  try {
    auto get = [&](const char* key, auto& out) {
      auto it = j.find(key);
      if (it != j.end() && !it->is_null()) it->get_to(out);
    };
    get("folderId", f.FolderID);
    get("search", f.Search);
    get("limit", f.Limit);
    get("offset", f.Offset);
    get("sortBy", f.SortBy);
    get("sortDir", f.SortDir);
    get("key", f.Key);
    get("scale", f.Scale);
    // Anything other than an array is ignored. Inside it, a key or scale that is not a string
    // stays empty. An entry that is not an object has neither key, so it becomes an empty pair,
    // which buildWhere skips.
    if (auto it = j.find("keyScales"); it != j.end() && it->is_array()) {
      for (const auto& p : *it) {
        KeyScalePair kp;
        if (p.contains("key") && p["key"].is_string()) kp.Key = p["key"].get<std::string>();
        if (p.contains("scale") && p["scale"].is_string()) kp.Scale = p["scale"].get<std::string>();
        f.KeyScales.push_back(std::move(kp));
      }
    }
    get("bpmMin", f.BPMMin);
    get("bpmMax", f.BPMMax);
    get("durationMin", f.DurationMin);
    get("durationMax", f.DurationMax);
    get("brightnessMin", f.BrightnessMin);
    get("brightnessMax", f.BrightnessMax);
    get("loopOnly", f.LoopOnly);
    get("oneShotOnly", f.OneShotOnly);
    get("favoritesOnly", f.FavoritesOnly);
    get("ids", f.IDs);
    get("tag", f.Tag);
    get("tags", f.Tags);
    get("tagMode", f.TagMode);
    get("pathSegments", f.PathSegments);
    get("pathMode", f.PathMode);
  } catch (const nlohmann::json::exception& e) {
    // A value of the wrong type, such as {"limit":"x"}, makes get_to throw, and the exception ends
    // up here as an error result.
    return Fail(Error(std::string("invalid sample filter: ") + e.what()));
  }
  return {};
}

void AppendCacheKey(std::string& out, const SampleFilter& f) {
  json::Writer w;
  WriteValue(w, f);
  out += w.Take();
}

}  // namespace mt::db
