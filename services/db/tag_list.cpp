// Tag listings with usage counts, tag statistics and the samples waiting
// for tagging.
#include "services/db/db.h"

namespace mt::db {

// Tag criteria, limit and offset are cleared, so every tag is listed and counted over all matching
// samples rather than one page. Tags with no matching samples appear with count 0.
Result<std::vector<Tag>> DB::ListTagsFiltered(const SampleFilter& filter) {
  SampleFilter f = filter;
  f.Tag.clear();
  f.Tags.clear();
  f.TagMode.clear();
  f.Limit = 0;
  f.Offset = 0;
  Where w = buildWhere(f);
  // Unfiltered, each count is one range of the tag-id index; the grouped
  // join lets the planner build a temporary index over every link instead.
  const std::string columns = "SELECT t.id, t.name, COALESCE(t.label,''), COALESCE(t.tgroup,''), t.source, ";
  const std::string rest = ", t.parent_id, COALESCE(t.color,''), COALESCE(t.kind,'user') FROM tags t ";
  // In the filtered form, COUNT counts only links whose sample passes the filter, and the LEFT
  // JOIN keeps unlinked tags. SQLite sorts a NULL tgroup before '', so a tag with no group row
  // lists first.
  const std::string sql =
      w.SQL == "1=1"
          ? columns + "(SELECT COUNT(*) FROM sample_tags st WHERE st.tag_id = t.id)" + rest +
                "ORDER BY t.tgroup, t.name"
          : columns + "COUNT(CASE WHEN st.sample_id IN (SELECT id FROM samples WHERE " + w.SQL + ") THEN 1 END)" +
                rest + "LEFT JOIN sample_tags st ON st.tag_id = t.id GROUP BY t.id ORDER BY t.tgroup, t.name";
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(sql);
  if (!st) return Fail(st.error());
  // Fills the placeholders of w.SQL with w.Args, in order.
  BindAll(*st, w.Args);
  std::vector<Tag> out;
  for (;;) {
    auto row = st->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    Tag t;
    t.ID = st->Int(0);
    t.Name = st->Text(1);
    t.Label = st->Text(2);
    t.Group = st->Text(3);
    t.Source = st->Text(4);
    t.Count = st->Int(5);
    // A NULL parent_id gives an empty ParentID.
    t.ParentID = st->OptInt(6);
    t.Color = st->Text(7);
    t.Kind = st->Text(8);
    out.push_back(std::move(t));
  }
  return out;
}

Result<std::shared_ptr<const std::vector<Tag>>> DB::ListTags() {
  // Cached in rcache under "listTags", so callers share one const vector.
  return rcache().Get<std::vector<Tag>>(CKey("listTags"), [&] { return ListTagsFiltered(SampleFilter{}); });
}

Result<std::shared_ptr<const TagStats>> DB::GetTagStats() {
  // Runs three queries on one reader lease: distinct samples and mean confidence per tag, links
  // per tag and source, and distinct samples per group.
  return rcache().Get<TagStats>(CKey("tagStats"), [&]() -> Result<TagStats> {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    Conn& c = **lease;
    TagStats out;
    std::map<int64_t, size_t> index;
    {
      // COUNT(DISTINCT) counts each sample once per tag. AVG over no links is NULL, so unused tags
      // get 0. Rows come by count descending, then by name.
      auto st = c.Prepare(
          "SELECT t.id, t.name, COALESCE(t.tgroup,''), t.source, COUNT(DISTINCT st.sample_id), "
          "COALESCE(AVG(st.confidence), 0) FROM tags t LEFT JOIN sample_tags st ON st.tag_id = t.id "
          "GROUP BY t.id ORDER BY 5 DESC, t.name");
      if (!st) return Fail(st.error());
      for (;;) {
        auto row = st->Step();
        if (!row) return Fail(row.error());
        if (!*row) break;
        TagStat s;
        s.ID = st->Int(0);
        s.Name = st->Text(1);
        s.Group = st->Text(2);
        s.Source = st->Text(3);
        s.Count = st->Int(4);
        s.AvgConf = st->Double(5);
        // Maps each tag id to its slot in out.Tags so the source counts below can be added to it.
        index[s.ID] = out.Tags.size();
        out.Tags.push_back(std::move(s));
      }
      out.TotalTags = static_cast<int64_t>(out.Tags.size());
    }
    {
      auto st = c.Prepare("SELECT tag_id, source, COUNT(*) FROM sample_tags GROUP BY tag_id, source");
      if (!st) return Fail(st.error());
      for (;;) {
        auto row = st->Step();
        if (!row) return Fail(row.error());
        if (!*row) break;
        std::string source = st->Text(1);
        // Links with an empty source are counted as "manual".
        if (source.empty()) source = "manual";
        const int64_t n = st->Int(2);
        // A link whose tag id is not among the listed tags still adds to the totals.
        if (auto it = index.find(st->Int(0)); it != index.end()) out.Tags[it->second].BySource[source] += n;
        out.SourceTotals[source] += n;
        out.TotalRel += n;
      }
    }
    {
      // The inner JOIN leaves out groups with no links, and NULL and '' groups both land under "".
      auto st = c.Prepare(
          "SELECT COALESCE(t.tgroup,''), COUNT(DISTINCT st.sample_id) FROM tags t "
          "JOIN sample_tags st ON st.tag_id = t.id GROUP BY COALESCE(t.tgroup,'')");
      if (!st) return Fail(st.error());
      for (;;) {
        auto row = st->Step();
        if (!row) return Fail(row.error());
        if (!*row) break;
        out.GroupSamples[st->Text(0)] += st->Int(1);
      }
    }
    return out;
  });
}

Result<std::vector<Sample>> DB::PendingAITag(int limit) {
  // A zero or negative limit means 200.
  if (limit <= 0) limit = 200;
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(
      "SELECT id, path, name, ext, duration, musical_key, scale, bpm, brightness, rms, zcr, attack, is_loop "
      "FROM samples WHERE analyzed_at IS NOT NULL AND ai_tagged_at IS NULL ORDER BY id LIMIT ?");
  if (!st) return Fail(st.error());
  st->Bind(1, static_cast<int64_t>(limit));
  // NULL, zero and negative readings become absent; for example, bpm = 0 gives no BPM.
  auto positive = [](std::optional<double> v) { return v && *v > 0 ? v : std::nullopt; };
  std::vector<Sample> out;
  for (;;) {
    auto row = st->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    Sample s;
    s.ID = st->Int(0);
    s.Path = st->Text(1);
    s.Name = st->Text(2);
    s.Ext = st->Text(3);
    // A NULL duration reads as 0, and empty key or scale text leaves the field unset.
    s.Duration = st->OptDouble(4).value_or(0);
    if (auto k = st->Text(5); !k.empty()) s.Key = k;
    if (auto sc = st->Text(6); !sc.empty()) s.Scale = sc;
    s.BPM = positive(st->OptDouble(7));
    s.Brightness = positive(st->OptDouble(8));
    s.RMS = positive(st->OptDouble(9));
    s.ZCR = positive(st->OptDouble(10));
    s.Attack = positive(st->OptDouble(11));
    s.IsLoop = st->OptInt(12).value_or(0) != 0;
    out.push_back(std::move(s));
  }
  return out;
}

Result<int64_t> DB::CountPendingAITag() {
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  // Uses the same condition as PendingAITag, without the limit.
  return (*lease)->QueryInt("SELECT COUNT(*) FROM samples WHERE analyzed_at IS NOT NULL AND ai_tagged_at IS NULL");
}

}  // namespace mt::db
