// Facets and filter statistics. Both only feed the display, so failures
// beyond the facets' key query degrade to zero counts.
#include "base/json.h"
#include "services/db/db.h"

namespace mt::db {

// Only a failure to lease a reader or to read the key list fails the call; if the range or loop
// queries fail, those fields keep their zero defaults. Keys include the empty string, as only NULL
// is excluded.
Result<Facets> DB::getFacets() {
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  Conn& c = **lease;
  Facets f;
  {
    auto st = c.Prepare("SELECT DISTINCT musical_key FROM samples WHERE musical_key IS NOT NULL ORDER BY musical_key");
    if (!st) return Fail(st.error());
    for (;;) {
      auto row = st->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      f.Keys.push_back(st->Text(0));
    }
  }
  // Only analysed samples bound the range, and COALESCE turns the NULL of no rows into 0: in the
  // tests, an unanalysed 250 bpm sample leaves BPMMax at 80.
  if (auto st = c.Prepare("SELECT COALESCE(MIN(bpm),0), COALESCE(MAX(bpm),0), COALESCE(MAX(duration),0) FROM samples "
                          "WHERE analyzed_at IS NOT NULL")) {
    if (auto row = st->Step(); row && *row) {
      f.BPMMin = st->Double(0);
      f.BPMMax = st->Double(1);
      f.DurMax = st->Double(2);
    }
  }
  // Counts loops among all samples, analysed or not.
  if (auto n = c.QueryInt("SELECT COUNT(*) FROM samples WHERE is_loop = 1")) f.HasLoop = *n > 0;
  return f;
}

Result<std::shared_ptr<const Facets>> DB::GetFacets() {
  // Cached under one key that depends on no filter.
  return rcache().Get<Facets>(CKey("facets"), [&] { return getFacets(); });
}

FilterStats DB::getFilterStats(const SampleFilter& filter) {
  const Where w = buildWhere(filter);
  FilterStats out;
  // Zero-filled before any query, so even a failed read gives one bucket per band.
  std::vector<int64_t> bpm(bpmBuckets.size(), 0), dur(durationBuckets.size(), 0);
  auto lease = reader();
  if (lease) {
    std::string sql =
        "SELECT COUNT(*), COALESCE(SUM(CASE WHEN is_loop=1 THEN 1 ELSE 0 END),0), "
        "COALESCE(SUM(CASE WHEN is_loop=0 THEN 1 ELSE 0 END),0), "
        "COALESCE(SUM(CASE WHEN analyzed_at IS NOT NULL THEN 1 ELSE 0 END),0)";
    // The band placeholders come before the WHERE clause in the text, so they must be bound first.
    for (size_t i = 0; i < bpmBuckets.size(); ++i) sql += ", COALESCE(SUM(CASE WHEN bpm >= ? AND bpm < ? THEN 1 ELSE 0 END),0)";
    for (size_t i = 0; i < durationBuckets.size(); ++i) {
      sql += ", COALESCE(SUM(CASE WHEN duration >= ? AND duration < ? THEN 1 ELSE 0 END),0)";
    }
    sql += " FROM samples WHERE " + w.SQL;
    if (auto st = (*lease)->Prepare(sql)) {
      int p = 1;
      auto bindBand = [&](const Band& b) {
        st->Bind(p, b.Lower).Bind(p + 1, b.Upper);
        p += 2;
      };
      for (const auto& b : bpmBuckets) bindBand(b);
      for (const auto& b : durationBuckets) bindBand(b);
      // With 8 tempo and 7 duration bands, 30 placeholders are taken, so the filter's arguments
      // start at 31.
      BindAll(*st, w.Args, p);
      if (auto row = st->Step(); row && *row) {
        out.Total = st->Int(0);
        out.Loops = st->Int(1);
        out.OneShots = st->Int(2);
        out.Analyzed = st->Int(3);
        // Columns 0 to 3 hold the totals; the tempo band counts follow, then the duration ones, in
        // the order they were added.
        int c = 4;
        for (auto& n : bpm) n = st->Int(c++);
        for (auto& n : dur) n = st->Int(c++);
      }
    }
    // Empty keys are left out here, unlike in the facets; the most frequent key comes first, and a
    // failed step ends the list.
    if (auto st = (*lease)->Prepare("SELECT musical_key, COUNT(*) c FROM samples WHERE " + w.SQL +
                                    " AND musical_key IS NOT NULL AND musical_key <> '' GROUP BY musical_key "
                                    "ORDER BY c DESC")) {
      BindAll(*st, w.Args);
      for (;;) {
        auto row = st->Step();
        if (!row || !*row) break;
        out.Keys.push_back({st->Text(0), st->Int(1)});
      }
    }
  }
  for (size_t i = 0; i < bpmBuckets.size(); ++i) out.BPM.push_back({std::string(bpmBuckets[i].Label), bpm[i]});
  for (size_t i = 0; i < durationBuckets.size(); ++i) {
    out.Duration.push_back({std::string(durationBuckets[i].Label), dur[i]});
  }
  return out;
}

std::shared_ptr<const FilterStats> DB::GetFilterStats(const SampleFilter& f) {
  auto r = rcache().Get<FilterStats>(CKey("filterStats", f), [&]() -> Result<FilterStats> { return getFilterStats(f); });
  // When the cache gives no record, the statistics are computed again uncached rather than
  // failing.
  return r ? *r : std::make_shared<const FilterStats>(getFilterStats(f));
}

void WriteValue(json::Writer& w, const Bucket& b) {
  w.BeginObject();
  w.Field("label", b.Label);
  w.Field("count", b.Count);
  w.EndObject();
}

void WriteValue(json::Writer& w, const Facets& f) {
  w.BeginObject();
  w.ArrayOrNullField("keys", f.Keys);
  w.Field("bpmMin", f.BPMMin);
  w.Field("bpmMax", f.BPMMax);
  w.Field("durMax", f.DurMax);
  w.Field("hasLoop", f.HasLoop);
  w.EndObject();
}

void WriteValue(json::Writer& w, const FilterStats& s) {
  w.BeginObject();
  w.Field("total", s.Total);
  w.ArrayOrNullField("keys", s.Keys);
  w.ArrayOrNullField("bpm", s.BPM);
  w.ArrayOrNullField("duration", s.Duration);
  w.Field("loops", s.Loops);
  w.Field("oneShots", s.OneShots);
  w.Field("analyzed", s.Analyzed);
  w.EndObject();
}

}  // namespace mt::db
