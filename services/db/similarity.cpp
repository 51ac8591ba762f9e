// Searches by sound over the sample embedding index, embeddings by id, and
// the samples behind the hits.
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "services/db/db.h"

namespace mt::db {
namespace {

// Builds a parenthesized list of n placeholders for an IN clause, so n = 3 gives "(?,?,?)" and n =
// 0 gives "()".
std::string inList(size_t n) {
  std::string out = "(";
  for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
  return out + ")";
}

}  // namespace

// Rows come back in the order SQLite yields them within each chunk, not in the order of `ids`, and
// ids with no row are skipped, so callers must reorder or match by ID. An empty span returns at
// once without taking a reader.
Result<std::vector<Sample>> DB::samplesByIDs(std::span<const int64_t> ids) {
  std::vector<Sample> out;
  if (ids.empty()) return out;
  {
    // The lease lives only in this inner block, so it is released before attachTags runs.
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto walked = QueryIDChunks(
        **lease,
        "SELECT id, path, folder_id, name, ext, size, mtime, COALESCE(hash,''), duration, samplerate, channels, "
        "bit_depth, format, bitrate, musical_key, scale, key_conf, bpm, bpm_conf, brightness, rms, zcr, is_loop, "
        "attack, analyzed_at, ai_tagged_at FROM samples WHERE id IN ",
        "", ids, [&](Stmt& st) -> Result<void> {
          Sample s;
          // `c` walks the columns in SELECT order, so a column added to the query must be read at
          // the same position here.
          int c = 0;
          s.ID = st.Int(c++);
          s.Path = st.Text(c++);
          s.FolderID = st.Int(c++);
          s.Name = st.Text(c++);
          s.Ext = st.Text(c++);
          s.Size = st.Int(c++);
          s.MTime = st.Int(c++);
          s.Hash = st.Text(c++);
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
          s.Brightness = st.OptDouble(c++);
          s.RMS = st.OptDouble(c++);
          s.ZCR = st.OptDouble(c++);
          // A NULL is_loop leaves IsLoop at its default; any nonzero integer reads as true.
          if (auto v = st.OptInt(c++)) s.IsLoop = *v != 0;
          s.Attack = st.OptDouble(c++);
          s.AnalyzedAt = st.OptInt(c++);
          s.AITaggedAt = st.OptInt(c++);
          out.push_back(std::move(s));
          return {};
        });
    if (!walked) return Fail(walked.error());
  }
  // A tag failure does not fail the call: every sample is returned with its tags cleared, so no
  // sample carries a partial tag list.
  if (auto r = attachTags(out); !r) {
    for (auto& s : out) s.Tags.clear();
  }
  return out;
}

// Searches the index with the per-dimension weights built from the option groups, skipping the
// `excluded` id and, when `allowed` is non-null, any id outside it. It then loads the hit samples
// and returns them in the order of the hits, so a hit whose row is gone drops out instead of
// failing the search.
Result<std::vector<SimilarResult>> DB::similarToVector(std::span<const float> vec, int32_t version, int64_t excluded,
                                                       const std::unordered_set<int64_t>* allowed,
                                                       const SimilarOpts& opts) {
  const auto weights = dimWeights(opts.groupWeights());
  auto hits = searchEmbIndex(vec, version, excluded, allowed, nullptr, opts.k(), weights);
  if (!hits) return Fail(hits.error());
  auto samples = samplesByIDs(hitIDs(*hits));
  if (!samples) return Fail(samples.error());
  return inHitOrder<SimilarResult>(*hits, *samples);
}

Result<std::vector<SimilarResult>> DB::Similar(int64_t id, int k) {
  SimilarOpts o;
  o.K = k;
  return SimilarWeighted(id, o);
}

// Searches with the stored vector of `id`, passing its stored embedding_version so it is compared
// only with vectors of the same layout, and excluding `id` itself from the hits.
Result<std::vector<SimilarResult>> DB::SimilarWeighted(int64_t id, const SimilarOpts& opts) {
  std::vector<float> vec;
  int32_t version = 0;
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare("SELECT embedding, embedding_version FROM samples WHERE id = ?");
    if (!st) return Fail(st.error());
    st->Bind(1, id);
    auto row = st->Step();
    if (!row) return Fail(row.error());
    // An unknown id is a kNoRows error, while a sample with no embedding gives an empty result at
    // the next check.
    if (!*row) return Fail(Error(kNoRows));
    // The blob view is valid only while this statement lives, so it is decoded inside the block.
    vec = DecodeEmbedding(st->BlobView(0));
    version = static_cast<int32_t>(st->Int(1));
  }
  if (vec.empty()) return std::vector<SimilarResult>{};
  return similarToVector(vec, version, id, nullptr, opts);
}

Result<std::vector<SimilarResult>> DB::SimilarToVector(std::span<const float> vec, const SimilarOpts& opts) {
  if (vec.empty()) return std::vector<SimilarResult>{};
  // No seed id is involved, so -1 is passed as the excluded id, and the current embedding version
  // is used.
  return similarToVector(vec, currentEmbeddingVersion, -1, nullptr, opts);
}

Result<std::vector<SimilarResult>> DB::SimilarToVectorInIDs(std::span<const float> vec, std::span<const int64_t> ids,
                                                            const SimilarOpts& opts) {
  if (vec.empty() || ids.empty()) return std::vector<SimilarResult>{};
  // Duplicate ids collapse in the set.
  const std::unordered_set<int64_t> allowed(ids.begin(), ids.end());
  return similarToVector(vec, currentEmbeddingVersion, -1, &allowed, opts);
}

// Keyed by id, so repeated ids give one entry. Only rows that have an embedding of the current
// version and decode to a non-empty vector are returned.
Result<std::map<int64_t, std::vector<float>>> DB::SampleEmbeddings(std::span<const int64_t> ids) {
  std::map<int64_t, std::vector<float>> out;
  if (ids.empty()) return out;
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  // One variable is held back for the version placeholder: with kMaxVariables = 32766, each piece
  // binds at most 32765 ids plus the version.
  for (auto piece : ChunkIDs(ids, kMaxVariables - 1)) {
    auto st = (*lease)->Prepare("SELECT id, embedding FROM samples WHERE id IN " + inList(piece.size()) +
                                " AND embedding IS NOT NULL AND embedding_version = ?");
    if (!st) return Fail(st.error());
    int i = 1;
    for (int64_t id : piece) st->Bind(i++, id);
    // After the id loop, `i` is piece.size() + 1, the final placeholder.
    st->Bind(i, currentEmbeddingVersion);
    for (;;) {
      auto row = st->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      auto v = DecodeEmbedding(st->BlobView(1));
      if (!v.empty()) out[st->Int(0)] = std::move(v);
    }
  }
  return out;
}

// The subquery keeps hashes held by more than one sample, ignoring NULL and empty hashes. The
// outer rows are sorted by hash and then by path, and the full samples are then loaded and grouped
// in that order.
Result<std::vector<DuplicateGroup>> DB::FindDuplicates() {
  std::vector<std::pair<std::string, int64_t>> rows;
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare(
        "SELECT hash, id FROM samples WHERE hash IN (SELECT hash FROM samples WHERE hash IS NOT NULL AND hash <> '' "
        "GROUP BY hash HAVING COUNT(*) > 1) ORDER BY hash, path");
    if (!st) return Fail(st.error());
    for (;;) {
      auto row = st->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      rows.emplace_back(st->Text(0), st->Int(1));
    }
  }
  std::vector<DuplicateGroup> out;
  if (rows.empty()) return out;
  std::vector<int64_t> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.second);
  auto samples = samplesByIDs(ids);
  if (!samples) return Fail(samples.error());
  // These pointers stay valid because *samples is not resized after this point.
  std::unordered_map<int64_t, Sample*> by_id;
  for (auto& s : *samples) by_id[s.ID] = &s;
  for (const auto& [hash, id] : rows) {
    // Rows are sorted by hash, so a new group starts whenever the hash changes:
    // (aaaa,q),(aaaa,r),(bbbb,m) gives two groups.
    if (out.empty() || out.back().Hash != hash) out.push_back({hash, {}});
    // Each id occurs once in `rows`, so moving the sample out is done once per sample. An id
    // missing from the loaded samples is skipped, which leaves its group shorter.
    if (auto it = by_id.find(id); it != by_id.end()) out.back().Samples.push_back(std::move(*it->second));
  }
  return out;
}

void WriteValue(json::Writer& w, const SimilarResult& r) {
  w.BeginObject();
  w.Field("sample", r.S);
  w.Field("distance", r.Distance);
  w.Field("score", r.Score);
  w.EndObject();
}

void WriteValue(json::Writer& w, const DuplicateGroup& g) {
  w.BeginObject();
  w.Field("hash", g.Hash);
  w.Field("samples", g.Samples);
  w.EndObject();
}

// Fails on anything but an object. `o` is reset to its defaults first, so keys absent from `j` do
// not keep earlier values.
Result<void> FromJSON(const nlohmann::json& j, SimilarOpts& o) {
  if (!j.is_object()) return Fail(Error("invalid similarity options"));
  o = SimilarOpts{};
  try {
    auto get = [&](const char* key, auto& out) {
      auto it = j.find(key);
      // get_to throws a nlohmann type_error on a mismatched type, for example a string for "k".
      // The catch below turns it into an error that carries the library's message.
      if (it != j.end() && !it->is_null()) it->get_to(out);
    };
    get("k", o.K);
    get("timbreWeight", o.TimbreWeight);
    get("rhythmWeight", o.RhythmWeight);
    get("pitchWeight", o.PitchWeight);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error(std::string("invalid similarity options: ") + e.what()));
  }
  return {};
}

}  // namespace mt::db
