// Reading track rows: the fixed column list, the row reader, the id list of
// a filter, rows by id and their tags.
#include <unordered_map>

#include "services/db/db.h"

namespace mt::db {
// Each text column that may hold NULL is wrapped in COALESCE(...,'') so scanTrackRow can read it
// with Text, while the unwrapped optional columns keep their NULL for the Opt readers. The 41
// expressions must stay in exactly the order scanTrackRow reads them, from index 0 (id) to 40
// (memo).
const char* const kTrackColumns =
    "id, path, folder_id, name, ext, size, mtime, COALESCE(hash,''), COALESCE(rel_path,''), duration, samplerate, "
    "channels, bit_depth, format, bitrate, musical_key, scale, key_conf, bpm, bpm_conf, COALESCE(key_source,''), "
    "COALESCE(bpm_source,''), brightness, rms, zcr, attack, energy, energy_conf, COALESCE(artist,''), "
    "COALESCE(title,''), COALESCE(album,''), COALESCE(genre,''), COALESCE(year,''), COALESCE(label,''), "
    "COALESCE(comment,''), COALESCE(artwork_path,''), preview_offset, analyzed_at, ai_tagged_at, favorite, "
    "COALESCE(memo,'')";

// Reads by a running column counter rather than fixed indexes, so a column inserted here and at
// the same place in kTrackColumns shifts every later read together; Tags stay empty for the caller
// to fill.
Result<Track> scanTrackRow(const Stmt& st) {
  // Index 2 is folder_id in kTrackColumns; a NULL there fails the row instead of reading as folder
  // 0.
  if (st.IsNull(2)) return Fail(Error("scan track row: folder_id is NULL"));
  Track t;
  int c = 0;
  t.ID = st.Int(c++);
  t.Path = st.Text(c++);
  t.FolderID = st.Int(c++);
  t.Name = st.Text(c++);
  t.Ext = st.Text(c++);
  t.Size = st.Int(c++);
  t.MTime = st.Int(c++);
  t.Hash = st.Text(c++);
  t.RelPath = st.Text(c++);
  t.Duration = st.OptDouble(c++);
  t.SampleRate = st.OptInt(c++);
  t.Channels = st.OptInt(c++);
  t.BitDepth = st.OptInt(c++);
  t.Format = st.OptText(c++);
  t.Bitrate = st.OptInt(c++);
  t.Key = st.OptText(c++);
  t.Scale = st.OptText(c++);
  t.KeyConf = st.OptDouble(c++);
  t.BPM = st.OptDouble(c++);
  t.BPMConf = st.OptDouble(c++);
  t.KeySource = st.Text(c++);
  t.BPMSource = st.Text(c++);
  t.Brightness = st.OptDouble(c++);
  t.RMS = st.OptDouble(c++);
  t.ZCR = st.OptDouble(c++);
  t.Attack = st.OptDouble(c++);
  t.Energy = st.OptInt(c++);
  t.EnergyConf = st.OptDouble(c++);
  t.Artist = st.Text(c++);
  t.Title = st.Text(c++);
  t.Album = st.Text(c++);
  t.Genre = st.Text(c++);
  t.Year = st.Text(c++);
  t.Label = st.Text(c++);
  t.Comment = st.Text(c++);
  t.ArtworkPath = st.Text(c++);
  t.PreviewOffset = st.OptDouble(c++);
  t.AnalyzedAt = st.OptInt(c++);
  t.AITaggedAt = st.OptInt(c++);
  t.Favorite = st.Int(c++) != 0;
  t.Memo = st.Text(c++);
  return t;
}

// Selects only the ids that match the filter's WHERE clause, binding its arguments in order. With
// no ORDER BY, the ids come in whatever order SQLite yields, and a failing step returns the error
// instead of a partial list.
Result<std::vector<int64_t>> DB::ListTrackIDs(const TrackFilter& f) {
  Where w = buildTrackWhere(f);
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare("SELECT id FROM tracks WHERE " + w.SQL);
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

Result<std::vector<Track>> DB::tracksByIDs(std::span<const int64_t> ids) {
  std::vector<Track> out;
  if (ids.empty()) return out;
  {
    // The lease lives only in this block, so it is released before attachTrackTags takes its own
    // reader lease.
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    // Rows come back chunk by chunk in the database's order, not in the order of ids; callers that
    // need an order restore it, as inHitOrder does.
    auto walked = QueryIDChunks(**lease, std::string("SELECT ") + kTrackColumns + " FROM tracks WHERE id IN ", "", ids,
                                [&](Stmt& st) -> Result<void> {
                                  auto t = scanTrackRow(st);
                                  if (!t) return Fail(t.error());
                                  out.push_back(std::move(*t));
                                  return {};
                                });
    if (!walked) return Fail(walked.error());
  }
  if (auto r = attachTrackTags(out); !r) return Fail(r.error());
  return out;
}

// Indexes the tracks by id through pointers into the vector, which is not resized during the call,
// then appends each tag name to its track. Within a track the names arrive sorted, because all of
// that track's rows come from one chunk.
Result<void> DB::attachTrackTags(std::vector<Track>& tracks) {
  if (tracks.empty()) return {};
  std::unordered_map<int64_t, Track*> by_id;
  std::vector<int64_t> ids;
  ids.reserve(tracks.size());
  for (auto& t : tracks) {
    by_id[t.ID] = &t;
    ids.push_back(t.ID);
  }
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  // A track lies in exactly one piece, so each one's names stay in order.
  return QueryIDChunks(**lease,
                       "SELECT tt.track_id, t.name FROM track_track_tags tt JOIN track_tags t ON t.id = tt.tag_id "
                       "WHERE tt.track_id IN ",
                       " ORDER BY t.name", ids, [&](Stmt& st) -> Result<void> {
                         // Rows for ids not in the map are skipped; with a duplicate id the map
                         // holds only the last such track, so only that track receives the tags.
                         if (auto it = by_id.find(st.Int(0)); it != by_id.end()) it->second->Tags.push_back(st.Text(1));
                         return {};
                       });
}

}  // namespace mt::db
