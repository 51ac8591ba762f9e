// The library statistics of the dashboard and the label-and-count runner.
// Only a display reads them, so every failing part is reported as 0 or as
// an empty list and the whole never fails.
#include "services/db/db.h"

namespace mt::db {

// Runs a two-column label-and-count query; a failure before any row yields an empty list, and a
// failed step keeps the rows read so far.
std::vector<Bucket> DB::groupCounts(std::string_view sql, const std::vector<SqlValue>& args) {
  std::vector<Bucket> out;
  auto lease = reader();
  if (!lease) return out;
  auto st = (*lease)->Prepare(sql);
  if (!st) return out;
  BindAll(*st, args);
  for (;;) {
    auto row = st->Step();
    if (!row || !*row) break;
    out.push_back({st->Text(0), st->Int(1)});
  }
  return out;
}

// Each part falls back on its own: a failed count leaves its field at 0, and the three lists come
// from separate leases through groupCounts. Formats use the stored format, else the extension
// without its dot, uppercased, so '.aif' becomes AIF.
LibraryStats DB::getLibraryStats() {
  LibraryStats out;
  {
    auto lease = reader();
    if (lease) {
      Conn& c = **lease;
      // Each comparison sums as 1 or 0, so a NULL is_loop counts in neither loops nor one-shots;
      // COALESCE gives 0 on an empty table.
      if (auto st = c.Prepare(
              "SELECT COUNT(*), COALESCE(SUM(analyzed_at IS NOT NULL),0), COALESCE(SUM(analyzed_at IS NULL),0), "
              "COALESCE(SUM(is_loop = 1),0), COALESCE(SUM(is_loop = 0),0), COALESCE(SUM(duration),0) FROM samples")) {
        if (auto row = st->Step(); row && *row) {
          out.Total = st->Int(0);
          out.Analyzed = st->Int(1);
          out.PendingAnalysis = st->Int(2);
          out.Loops = st->Int(3);
          out.OneShots = st->Int(4);
          out.TotalDuration = st->Double(5);
        }
      }
      if (auto n = c.QueryInt("SELECT COUNT(DISTINCT sample_id) FROM sample_tags")) out.Tagged = *n;
      // If the tag count fails, Tagged stays 0 and every sample counts as untagged.
      out.Untagged = out.Total - out.Tagged;
      if (auto n = c.QueryInt("SELECT COUNT(*) FROM folders")) out.Folders = *n;
      if (auto n = c.QueryInt("SELECT COUNT(*) FROM (SELECT hash FROM samples WHERE hash IS NOT NULL AND hash <> '' "
                              "GROUP BY hash HAVING COUNT(*) > 1)")) {
        out.DuplicateGroups = *n;
      }
    }
  }
  // Grouped by position: `label` would name the samples' own column.
  out.Formats = groupCounts(
      "SELECT CASE WHEN format IS NOT NULL AND format <> '' THEN format "
      "ELSE UPPER(CASE WHEN substr(ext,1,1) = '.' THEN substr(ext,2) ELSE COALESCE(ext,'') END) END, "
      "COUNT(*) AS n FROM samples GROUP BY 1 ORDER BY n DESC");
  out.SampleRates = groupCounts(
      "SELECT CAST(samplerate AS TEXT), COUNT(*) AS n FROM samples WHERE samplerate IS NOT NULL "
      "GROUP BY samplerate ORDER BY n DESC");
  // The left join keeps folders without samples, and COUNT(s.id) gives them 0.
  out.PerFolder = groupCounts(
      "SELECT f.path, COUNT(s.id) AS n FROM folders f LEFT JOIN samples s ON s.folder_id = f.id "
      "GROUP BY f.id ORDER BY n DESC");
  return out;
}

std::shared_ptr<const LibraryStats> DB::GetLibraryStats() {
  auto r = rcache().Get<LibraryStats>(CKey("libStats"), [&]() -> Result<LibraryStats> { return getLibraryStats(); });
  // If the cache gives no record, the statistics are computed uncached.
  return r ? *r : std::make_shared<const LibraryStats>(getLibraryStats());
}

}  // namespace mt::db
