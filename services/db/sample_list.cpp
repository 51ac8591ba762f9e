// The list queries of the sample store: pages, id lists, one sample, and the
// tag names of listed samples.
#include <unordered_map>

#include "services/db/db.h"

namespace mt::db {
namespace {

// The column order must match the read order in readSample position by position. COALESCE turns
// NULL texts into '' so they are read with Text rather than an optional reader. The trailing
// "WHERE " lets a Where's SQL be appended directly.
constexpr std::string_view kSampleColumns =
    "SELECT id, path, folder_id, name, ext, size, mtime, COALESCE(hash,''), COALESCE(rel_path,''), duration, "
    "samplerate, channels, bit_depth, format, bitrate, musical_key, scale, key_conf, bpm, bpm_conf, "
    "COALESCE(key_source,''), COALESCE(bpm_source,''), brightness, rms, zcr, is_loop, attack, analyzed_at, "
    "ai_tagged_at, favorite, COALESCE(memo,''), COALESCE(artist,''), COALESCE(album,''), COALESCE(title,''), "
    "COALESCE(track,''), COALESCE(year,''), COALESCE(comment,''), COALESCE(genre,''), COALESCE(label,'') "
    "FROM samples WHERE ";

// Reads the columns of kSampleColumns in order through one running index, so inserting a column
// means changing both lists at the same spot. PathSegments is not a column: it is computed from
// RelPath.
Sample readSample(const Stmt& st) {
  Sample s;
  int c = 0;
  s.ID = st.Int(c++);
  s.Path = st.Text(c++);
  s.FolderID = st.Int(c++);
  s.Name = st.Text(c++);
  s.Ext = st.Text(c++);
  s.Size = st.Int(c++);
  s.MTime = st.Int(c++);
  s.Hash = st.Text(c++);
  s.RelPath = st.Text(c++);
  s.Duration = st.OptDouble(c++);
  s.SampleRate = st.OptInt(c++);
  s.Channels = st.OptInt(c++);
  s.BitDepth = st.OptInt(c++);
  s.Format = st.OptText(c++);
  s.Bitrate = st.OptInt(c++);
  s.Key = st.OptText(c++);
  s.Scale = st.OptText(c++);
  s.KeyConf = st.OptDouble(c++);
  s.BPM = st.OptDouble(c++);
  s.BPMConf = st.OptDouble(c++);
  s.KeySource = st.Text(c++);
  s.BPMSource = st.Text(c++);
  s.Brightness = st.OptDouble(c++);
  s.RMS = st.OptDouble(c++);
  s.ZCR = st.OptDouble(c++);
  if (auto v = st.OptInt(c++)) s.IsLoop = *v != 0;
  s.Attack = st.OptDouble(c++);
  s.AnalyzedAt = st.OptInt(c++);
  s.AITaggedAt = st.OptInt(c++);
  s.Favorite = st.Int(c++) != 0;
  s.Memo = st.Text(c++);
  s.Artist = st.Text(c++);
  s.Album = st.Text(c++);
  s.Title = st.Text(c++);
  s.Track = st.Text(c++);
  s.Year = st.Text(c++);
  s.Comment = st.Text(c++);
  s.Genre = st.Text(c++);
  s.Label = st.Text(c++);
  s.PathSegments = SplitRelPath(s.RelPath);
  return s;
}

}  // namespace

// The condition's placeholders come first, followed by LIMIT and OFFSET. Callers bind those two
// last.
std::string samplePageSQL(const SampleFilter& f, const Where& w) {
  return std::string(kSampleColumns) + w.SQL + " ORDER BY " + orderByClause(f) + " LIMIT ? OFFSET ?";
}

// The inner block finishes the statement and gives back the read lease before attachTags asks for
// its own. The page size and offset are bound right after the condition's n values, at positions
// n+1 and n+2.
Result<std::vector<Sample>> DB::ListSamples(const SampleFilter& f) {
  Where w = buildWhere(f);
  const int limit = pageSize(f);
  std::vector<Sample> out;
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare(samplePageSQL(f, w));
    if (!st) return Fail(st.error());
    BindAll(*st, w.Args);
    const int n = static_cast<int>(w.Args.size());
    st->Bind(n + 1, static_cast<int64_t>(limit)).Bind(n + 2, static_cast<int64_t>(f.Offset));
    out.reserve(static_cast<size_t>(limit));
    for (;;) {
      // Step fails on an error, yields true while rows remain, and yields false when the rows are
      // done.
      auto row = st->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      out.push_back(readSample(*st));
    }
  }
  if (auto r = attachTags(out); !r) return Fail(r.error());
  return out;
}

// No ORDER BY and no LIMIT: every matching id is returned, with no page size or offset applied.
Result<std::vector<int64_t>> DB::ListSampleIDs(const SampleFilter& f) {
  Where w = buildWhere(f);
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare("SELECT id FROM samples WHERE " + w.SQL);
  if (!st) return Fail(st.error());
  BindAll(*st, w.Args);
  std::vector<int64_t> ids;
  for (;;) {
    auto row = st->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    ids.push_back(st->Int(0));
  }
  return ids;
}

// Goes through ListSamples, so the result comes with its tags. An unknown id gives an empty
// optional, not an error.
Result<std::optional<Sample>> DB::GetSample(int64_t id) {
  SampleFilter f;
  f.IDs = {id};
  f.Limit = 1;
  auto page = ListSamples(f);
  if (!page) return Fail(page.error());
  if (page->empty()) return std::optional<Sample>();
  return std::optional<Sample>(std::move(page->front()));
}

// The pointers in by_id stay valid because the samples vector is not resized while the rows
// arrive. Ordering by name keeps each sample's tags sorted, and a name present in two groups shows
// up twice, as "dark", "dark", "kick".
Result<void> DB::attachTags(std::vector<Sample>& samples) {
  if (samples.empty()) return {};
  std::unordered_map<int64_t, Sample*> by_id;
  std::vector<int64_t> ids;
  ids.reserve(samples.size());
  for (auto& s : samples) {
    by_id[s.ID] = &s;
    ids.push_back(s.ID);
  }
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  // A sample lies in exactly one piece, so each one's names stay in order.
  return QueryIDChunks(
      **lease, "SELECT st.sample_id, t.name FROM sample_tags st JOIN tags t ON t.id = st.tag_id WHERE st.sample_id IN ",
      " ORDER BY t.name", ids, [&](Stmt& st) -> Result<void> {
        if (auto it = by_id.find(st.Int(0)); it != by_id.end()) it->second->Tags.push_back(st.Text(1));
        return {};
      });
}

}  // namespace mt::db
