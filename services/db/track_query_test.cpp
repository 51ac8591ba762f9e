// The track filter, the track rows and the track searches by sound, on a
// real library file.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "services/db/float_blob.h"
#include "services/db/test_support.h"

namespace mt::db {
namespace {

// Each test gets a fresh library file in a temp directory, with folder 1 at '/t' so tracks can be
// added to it.
class TrackQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    db = testsupport::MustOpen(dir.Join("lib.db"));
    ASSERT_TRUE(db);
    Exec("INSERT INTO track_folders(id, path, added_at) VALUES(1, '/t', 1)");
  }

  // An ASSERT in a void helper ends only this helper, not the calling test.
  void Exec(const std::string& sql) {
    auto lease = db->writer();
    ASSERT_TRUE(lease);
    auto r = (*lease)->Exec(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error().Message();
  }

  // A track named `name`, then `set` (an SQL SET list) on its row.
  int64_t Add(const std::string& name, const std::string& set = "") {
    // The SQL is built by concatenation, so `name` must not contain a single quote. Every track
    // gets the same path prefix, size and mtime.
    Exec("INSERT INTO tracks(path, folder_id, name, ext, size, mtime) VALUES('/t/" + name + "', 1, '" + name +
         "', '.wav', 10, 5)");
    int64_t id = Int("SELECT id FROM tracks WHERE name = '" + name + "'");
    if (!set.empty()) Exec("UPDATE tracks SET " + set + " WHERE id = " + std::to_string(id));
    return id;
  }

  void Tag(int64_t track, const std::string& tag) {
    // INSERT OR IGNORE lets one tag name be attached to several tracks. Every tag is put in group
    // 'g'.
    Exec("INSERT OR IGNORE INTO track_tags(name, tgroup) VALUES('" + tag + "', 'g')");
    Exec("INSERT INTO track_track_tags(track_id, tag_id) SELECT " + std::to_string(track) +
         ", id FROM track_tags WHERE name = '" + tag + "'");
  }

  void SetEmbedding(int64_t id, std::vector<float> v, int version = 2) {
    auto lease = db->writer();
    ASSERT_TRUE(lease);
    auto st = (*lease)->Prepare("UPDATE tracks SET embedding = ?, embedding_version = ? WHERE id = ?");
    ASSERT_TRUE(st);
    auto blob = EncodeFloat32s(v);
    st->BindBlob(1, blob).Bind(2, version).Bind(3, id);
    ASSERT_TRUE(st->Exec());
    // The write goes around the DB methods, so the handle is told afterwards that stored
    // embeddings changed.
    db->markTrackEmbeddingsDirty();
  }

  int64_t Int(const std::string& sql) {
    auto lease = db->reader();
    // Gives -1 when either the lease or the query fails.
    return lease ? (*lease)->QueryInt(sql).value_or(-1) : -1;
  }

  // Runs the filter as an id query, loads those rows and returns their names sorted, so the order
  // of ListTrackIDs does not affect comparisons.
  std::vector<std::string> Matching(const TrackFilter& f) {
    auto ids = db->ListTrackIDs(f);
    EXPECT_TRUE(ids) << ids.error().Message();
    if (!ids) return {};
    auto rows = db->tracksByIDs(*ids);
    EXPECT_TRUE(rows);
    std::vector<std::string> names;
    for (const auto& t : *rows) names.push_back(t.Name);
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir;
  std::unique_ptr<DB> db;
};

TEST_F(TrackQueries, FilterConditions) {
  // Fixture: am is A minor, 120 bpm, year 2004, tags a and b. cmaj is C major, 90 bpm, year 'n/a',
  // album Blue Ocean. cmin is C minor, energy 7, House, favourite, tag b. plain has nothing set.
  int64_t am = Add("am.wav", "musical_key = 'A', scale = 'minor', bpm = 120, year = '2004-05-01', artist = 'Zed'");
  Add("cmaj.wav", "musical_key = 'C', scale = 'major', bpm = 90, year = 'n/a', album = 'Blue Ocean'");
  int64_t cmin = Add("cmin.wav", "musical_key = 'C', scale = 'minor', energy = 7, genre = 'House', favorite = 1");
  Add("plain.wav");
  Tag(am, "a");
  Tag(am, "b");
  Tag(cmin, "b");

  auto with = [](auto set) {
    TrackFilter f;
    set(f);
    return f;
  };
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    TrackFilter f;
    V want;
  } cases[] = {
      {"nothing restricts", {}, {"am.wav", "cmaj.wav", "cmin.wav", "plain.wav"}},
      {"key pairs: A minor and every C, an empty key skipped",
       with([](TrackFilter& f) { f.KeyScales = {{"A", "minor"}, {"C", ""}, {"", "major"}}; }),
       {"am.wav", "cmaj.wav", "cmin.wav"}},
      {"key pairs AND scale", with([](TrackFilter& f) { f.KeyScales = {{"A", ""}, {"C", ""}}; f.Scale = "major"; }),
       {"cmaj.wav"}},
      {"tempo bounds inclusive, absent never passes",
       with([](TrackFilter& f) { f.BPMMin = 90; f.BPMMax = 119; }), {"cmaj.wav"}},
      {"year by its leading digits", with([](TrackFilter& f) { f.YearMin = 2000; }), {"am.wav"}},
      {"energy, genre, favourites",
       with([](TrackFilter& f) { f.EnergyMin = 7; f.Genre = "House"; f.FavoritesOnly = true; }), {"cmin.wav"}},
      {"tags any", with([](TrackFilter& f) { f.Tags = {"a", "b"}; f.TagMode = "any"; }), {"am.wav", "cmin.wav"}},
      {"tags all", with([](TrackFilter& f) { f.Tags = {"a", "b"}; }), {"am.wav"}},
      {"short search skips the album", with([](TrackFilter& f) { f.Search = "Oc"; }), {}},
      {"long search reads the album in any case", with([](TrackFilter& f) { f.Search = " blue oc "; }),
       {"cmaj.wav"}},
      {"search signs match as text", with([](TrackFilter& f) { f.Search = "\"OR*"; }), {}},
      {"blank search restricts nothing", with([](TrackFilter& f) { f.Search = "   "; }),
       {"am.wav", "cmaj.wav", "cmin.wav", "plain.wav"}},
      {"ids", with([&](TrackFilter& f) { f.IDs = {am, cmin}; }), {"am.wav", "cmin.wav"}},
      {"an id list past the bound-value limit",
       with([&](TrackFilter& f) {
         // These 40001 ids go past the bound-value limit named in the case; of all of them, only
         // cmin exists.
         for (int64_t i = 100000; i < 140000; ++i) f.IDs.push_back(i);
         f.IDs.push_back(cmin);
       }),
       {"cmin.wav"}},
      {"folder", with([](TrackFilter& f) { f.FolderID = 2; }), {}},
  };
  // Each case's name is printed when it does not match.
  for (const auto& c : cases) EXPECT_EQ(Matching(c.f), c.want) << c.name;
}

TEST_F(TrackQueries, RowsReadAbsentValuesAsAbsentAndTagsInByteOrder) {
  int64_t id = Add("x.wav", "musical_key = 'D', bpm = 128.5, artist = 'Me', memo = 'note'");
  Tag(id, "b");
  Tag(id, "a");
  Tag(id, "B");
  // A duplicate id and a missing id still give back exactly one row.
  auto rows = db->tracksByIDs(std::vector<int64_t>{id, id, 999});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const Track& t = rows->front();
  EXPECT_EQ(t.Key, "D");
  EXPECT_FALSE(t.Scale);
  EXPECT_FALSE(t.Duration);
  // Tags come back in byte order, so uppercase "B" comes before "a".
  EXPECT_EQ(t.Tags, (std::vector<std::string>{"B", "a", "b"}));
  json::Writer w;
  w.Value(t);
  // Absent optional values and empty text are left out, while hash is written even though it is
  // empty, and favorite is written as false.
  EXPECT_EQ(w.Take(),
            R"({"id":)" + std::to_string(id) +
                R"(,"path":"/t/x.wav","folderId":1,"name":"x.wav","ext":".wav","size":10,"mtime":5,"hash":"",)"
                R"("key":"D","bpm":128.5,"artist":"Me","favorite":false,"memo":"note","tags":["B","a","b"]})");
}

TEST_F(TrackQueries, SimilarTracksAmongIdsRanksOnlyThoseOfTheCurrentVersion) {
  // The query vector points along axis 0, and near() adds an offset on axis 1, so distance grows
  // with the offset: c at 0.01, then a at 0.1, then b at 0.5.
  std::vector<float> q(kEmbeddingDims, 0.f);
  q[0] = 1;
  auto near = [&](float off) {
    auto v = q;
    v[1] = off;
    return v;
  };
  int64_t a = Add("a.wav"), b = Add("b.wav"), c = Add("c.wav"), old = Add("old.wav");
  Add("none.wav");
  SetEmbedding(a, near(0.1f));
  SetEmbedding(b, near(0.5f));
  SetEmbedding(c, near(0.01f));
  // old is stored with embedding version 1, while SetEmbedding defaults to 2.
  SetEmbedding(old, near(0.f), 1);

  SimilarOpts opts;
  // An empty id list gives an empty result.
  auto none = db->SimilarTracksToVectorInIDs(q, {}, opts);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  auto all = db->ListTrackIDs({}).value();
  auto hits = db->SimilarTracksToVectorInIDs(q, std::vector<int64_t>{a, b, old}, opts);
  ASSERT_TRUE(hits) << hits.error().Message();
  ASSERT_EQ(hits->size(), 2u);  // c is not among the ids, old is of another version
  EXPECT_EQ((*hits)[0].T.ID, a);
  EXPECT_EQ((*hits)[1].T.ID, b);
  EXPECT_LT((*hits)[0].Distance, (*hits)[1].Distance);
  // The score is 1 minus the distance.
  EXPECT_DOUBLE_EQ((*hits)[1].Score, 1 - (*hits)[1].Distance);
  opts.K = 1;
  // With K = 1 over every track id, the closest vector, c, is the only hit.
  EXPECT_EQ(db->SimilarTracksToVectorInIDs(q, all, opts).value().front().T.ID, c);
  json::Writer w;
  w.Value((*hits)[0]);
  auto j = nlohmann::json::parse(w.Take());
  EXPECT_EQ(j["track"]["id"], a);
  EXPECT_TRUE(j.contains("distance") && j.contains("score"));
}

TEST(TrackFilterJSON, EveryKeyWrittenListsAsNullAndReadBack) {
  TrackFilter f;
  json::Writer w;
  w.Value(f);
  auto j = nlohmann::json::parse(w.Take());
  // There are 22 keys, one for each field WriteValue writes.
  EXPECT_EQ(j.size(), 22u);
  EXPECT_TRUE(j["keyScales"].is_null() && j["ids"].is_null() && j["tags"].is_null());
  TrackFilter back;
  ASSERT_TRUE(FromJSON(j, back));
  EXPECT_EQ(back, f);
  f.KeyScales = {{"A", "minor"}};
  f.YearMin = 1990;
  f.Tags = {"x"};
  f.IDs = {3};
  w.Value(f);
  ASSERT_TRUE(FromJSON(nlohmann::json::parse(w.Take()), back));
  EXPECT_EQ(back, f);
  // A string where a number is expected makes FromJSON fail.
  EXPECT_FALSE(FromJSON(nlohmann::json::parse(R"({"bpmMin":"fast"})"), back));
}

}  // namespace
}  // namespace mt::db
