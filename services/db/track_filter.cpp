/*
 * Turns a TrackFilter into an SQL condition with bound values, and converts the filter to and from
 * JSON. buildTrackWhere appends one " AND " clause for each field that is set, and pushes that
 * clause's values onto Args in placeholder order, so the clause text and Args must stay in step.
 * WriteValue writes every field, and FromJSON resets the filter and then reads the same keys back.
 */
#include "services/db/track_filter.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/textfmt.h"
#include "base/utf8.h"

namespace mt::db {

Where buildTrackWhere(const TrackFilter& f) {
  // Starting from "1=1" lets every clause be appended with a leading " AND " without tracking
  // which one comes first.
  Where w{"1=1", {}};
  auto add = [&](std::string_view cond) {
    w.SQL += " AND ";
    w.SQL += cond;
  };
  if (f.FolderID > 0) {
    add("folder_id = ?");
    w.Args.emplace_back(f.FolderID);
  }
  if (!f.Search.empty()) {
    // After trimming, text shorter than 3 characters uses substring LIKE over name, artist and
    // title, but not album. A blank search trims to empty and becomes '%%', which matches every
    // row whose name is not NULL. Longer text goes through the full-text index as one quoted
    // phrase.
    std::string_view text = utf8::TrimSpace(f.Search);
    if (utf8::RuneCount(text) < 3) {
      add("(name LIKE ? OR artist LIKE ? OR title LIKE ?)");
      std::string pattern = "%" + std::string(text) + "%";
      for (int i = 0; i < 3; ++i) w.Args.emplace_back(pattern);
    } else {
      add("id IN (SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?)");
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
  std::string alts;
  // Each pair with a key adds one alternative; pairs with an empty key are skipped, and an empty
  // scale means any scale. Example: {A,minor},{C,""} gives "((musical_key = ? AND scale = ?) OR
  // musical_key = ?)" with values A, minor, C. The group is ANDed with Key and Scale.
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
  // Only positive bounds add a condition, so 0 or below means unbounded. Floating fields are bound
  // as double and the others as int64.
  auto bound = [&](auto v, std::string_view cond) {
    if (v > 0) {
      add(cond);
      if constexpr (std::is_floating_point_v<decltype(v)>) {
        w.Args.emplace_back(static_cast<double>(v));
      } else {
        w.Args.emplace_back(static_cast<int64_t>(v));
      }
    }
  };
  bound(f.BPMMin, "bpm >= ?");
  bound(f.BPMMax, "bpm <= ?");
  bound(f.DurationMin, "duration >= ?");
  bound(f.DurationMax, "duration <= ?");
  bound(f.EnergyMin, "energy >= ?");
  bound(f.EnergyMax, "energy <= ?");
  if (!f.Genre.empty()) {
    add("genre = ?");
    w.Args.emplace_back(f.Genre);
  }
  // CAST takes the leading digits of the text year: '2004-05-01' gives 2004 and 'n/a' gives 0.
  bound(f.YearMin, "CAST(year AS INTEGER) >= ?");
  bound(f.YearMax, "CAST(year AS INTEGER) <= ?");
  if (f.FavoritesOnly) add("favorite = 1");
  // idListCondition pushes its own values onto w.Args.
  if (!f.IDs.empty()) add(idListCondition(f.IDs, w.Args));
  if (!f.Tags.empty()) {
    std::string cond =
        "id IN (SELECT tt.track_id FROM track_track_tags tt JOIN track_tags t ON t.id = tt.tag_id WHERE t.name IN (" +
        placeholders(f.Tags.size());
    for (const auto& t : f.Tags) w.Args.emplace_back(t);
    // "any" keeps a track carrying at least one of the names. Any other mode groups matches per
    // track and keeps the track only when its count of distinct matched names equals the number of
    // tags given.
    if (f.TagMode == "any") {
      cond += "))";
    } else {
      cond += ") GROUP BY tt.track_id HAVING COUNT(DISTINCT t.name) = ?)";
      w.Args.emplace_back(static_cast<int64_t>(f.Tags.size()));
    }
    add(cond);
  }
  return w;
}

void WriteValue(json::Writer& w, const TrackFilter& f) {
  w.BeginObject();
  w.Field("folderId", f.FolderID);
  w.Field("search", f.Search);
  w.Field("limit", f.Limit);
  w.Field("offset", f.Offset);
  w.Field("sortBy", f.SortBy);
  w.Field("sortDir", f.SortDir);
  w.Field("key", f.Key);
  w.Field("scale", f.Scale);
  w.ArrayOrNullField("keyScales", f.KeyScales);
  w.Field("bpmMin", f.BPMMin);
  w.Field("bpmMax", f.BPMMax);
  w.Field("durationMin", f.DurationMin);
  w.Field("durationMax", f.DurationMax);
  w.Field("energyMin", f.EnergyMin);
  w.Field("energyMax", f.EnergyMax);
  w.Field("genre", f.Genre);
  w.Field("yearMin", f.YearMin);
  w.Field("yearMax", f.YearMax);
  w.Field("favoritesOnly", f.FavoritesOnly);
  w.ArrayOrNullField("ids", f.IDs);
  w.ArrayOrNullField("tags", f.Tags);
  w.Field("tagMode", f.TagMode);
  w.EndObject();
}

Result<void> FromJSON(const nlohmann::json& j, TrackFilter& f) {
  // A non-object fails before the reset, so f keeps its previous contents.
  if (!j.is_object()) return Fail(Sprintf("want an object, got %s", j.type_name()));
  // The reset makes keys that are absent from j come out as zero values rather than old contents.
  f = TrackFilter{};
  try {
    auto get = [&](const char* key, auto& out) {
      auto it = j.find(key);
      // Missing and null keys leave the zero value. A value of the wrong type throws from get_to,
      // and the catch below turns that into an error.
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
    // keyScales is read by hand. A non-string key or scale leaves that part empty instead of
    // failing, and a value that is not an array is ignored.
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
    get("energyMin", f.EnergyMin);
    get("energyMax", f.EnergyMax);
    get("genre", f.Genre);
    get("yearMin", f.YearMin);
    get("yearMax", f.YearMax);
    get("favoritesOnly", f.FavoritesOnly);
    get("ids", f.IDs);
    get("tags", f.Tags);
    get("tagMode", f.TagMode);
  } catch (const nlohmann::json::exception& e) {
    // By this point f may already hold the fields read before the throw.
    return Fail(Error(std::string("invalid track filter: ") + e.what()));
  }
  return {};
}

}  // namespace mt::db
