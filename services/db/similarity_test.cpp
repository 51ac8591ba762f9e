/*
 * Checks the similarity searches and the duplicate finder against the fixture library. One-hot
 * vectors make the scores exact: a copy scores 1, an orthogonal vector 0 and an opposite one -1.
 * Render turns each result into "name:score×10" so that a whole ranking can be compared in one
 * assertion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/json.h"
#include "services/db/query_fixture.h"

namespace mt::db {
namespace {

// A kEmbeddingDims vector that is zero except for `sign` at position `dim`.
std::vector<float> Unit(int dim, float sign = 1) {
  std::vector<float> v(kEmbeddingDims, 0.0f);
  v[static_cast<size_t>(dim)] = sign;
  return v;
}

class Similarity : public testsupport::Library {
 protected:
  int64_t WithVector(const std::string& name, const std::vector<float>& v) {
    int64_t id = Add(name);
    EXPECT_TRUE(db->SaveEmbedding(id, v));
    return id;
  }
  std::vector<std::string> Render(const std::vector<SimilarResult>& rs) {
    std::vector<std::string> out;
    // Rounding score × 10 absorbs float error: a score of 1 gives "10" and -1 gives "-10".
    for (const auto& r : rs) out.push_back(r.S.Name + ":" + std::to_string(static_cast<int>(std::lround(r.Score * 10))));
    return out;
  }
};

TEST_F(Similarity, SearchesRankByScoreAndDropTheSeed) {
  int64_t seed = WithVector("seed.wav", Unit(0));
  WithVector("copy.wav", Unit(0));
  int64_t ortho = WithVector("ortho.wav", Unit(1));
  int64_t opp = WithVector("opposite.wav", Unit(0, -1));
  int64_t none = Add("none.wav");
  ASSERT_TRUE(db->TagSampleByName(opp, "dark", "mood", 1, ""));

  // The seed is excluded and none.wav has no vector, so only the three other vectors rank, from
  // highest score to lowest.
  auto r = db->Similar(seed, 0);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(Render(*r), (std::vector<std::string>{"copy.wav:10", "ortho.wav:0", "opposite.wav:-10"}));
  EXPECT_EQ(r->back().S.Tags, (std::vector<std::string>{"dark"}));
  EXPECT_NEAR(r->back().Distance, 2.0, 1e-9);

  // A sample without an embedding gives an empty result, while an id with no row fails with
  // kNoRows.
  EXPECT_TRUE(db->Similar(none, 5).value().empty());
  auto missing = db->Similar(424242, 5);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(kNoRows));

  SimilarOpts two;
  two.K = 2;
  EXPECT_EQ(db->SimilarToVector(Unit(0), two).value().size(), 2u);
  EXPECT_TRUE(db->SimilarToVector({}, two).value().empty());
  std::vector<int64_t> within = {ortho, opp};
  EXPECT_EQ(Render(db->SimilarToVectorInIDs(Unit(0), within, SimilarOpts{}).value()),
            (std::vector<std::string>{"ortho.wav:0", "opposite.wav:-10"}));
  EXPECT_TRUE(db->SimilarToVectorInIDs(Unit(0), {}, two).value().empty());

  // A deleted hit is dropped rather than failing the search.
  Exec("DELETE FROM samples WHERE id = " + std::to_string(ortho));
  // Once ortho's row is deleted, only opposite.wav remains within the allowed ids.
  EXPECT_EQ(Render(db->SimilarToVectorInIDs(Unit(0), within, SimilarOpts{}).value()),
            (std::vector<std::string>{"opposite.wav:-10"}));

  // An older layout is compared only with vectors of that layout.
  int64_t old1 = WithVector("old1.wav", Unit(2));
  WithVector("old2.wav", Unit(3));
  // The version is changed by direct SQL, so markEmbeddingsDirty is called before searching. old1
  // is then matched only with old2, which is orthogonal to it and scores 0.
  Exec("UPDATE samples SET embedding_version = 1 WHERE name LIKE 'old%'");
  db->markEmbeddingsDirty();
  EXPECT_EQ(Render(db->Similar(old1, 10).value()), (std::vector<std::string>{"old2.wav:0"}));

  // seed is asked for twice, old1 has an older version and none has no vector, so the map holds
  // one entry.
  std::vector<int64_t> ask = {seed, old1, none, seed};
  auto vecs = db->SampleEmbeddings(ask).value();
  ASSERT_EQ(vecs.size(), 1u);
  EXPECT_EQ(vecs.at(seed), Unit(0));
}

TEST_F(Similarity, PathsAndDuplicates) {
  int64_t a = Add("a.wav", "X");
  int64_t b = Add("b.wav");
  std::vector<int64_t> ids = {b, a, b, 999};
  // Paths follow the order of the request, repeats included, and id 999 has no row and is dropped.
  EXPECT_EQ(db->PathsByIDs(ids).value(), (std::vector<std::string>{"/lib/b.wav", "/lib/X/a.wav", "/lib/b.wav"}));
  EXPECT_TRUE(db->FindDuplicates().value().empty());

  int64_t other = db->UpsertFolder("/other").value();
  // Gives three samples hash bbbb across two folders, two samples hash aaaa and one sample a
  // unique hash cccc. The e-files are set to NULL below, so none of these three form a group.
  for (auto [f, path, hash] : std::vector<std::tuple<int64_t, std::string, std::string>>{
           {other, "/other/z.wav", "bbbb"}, {folder, "/lib/m.wav", "bbbb"}, {other, "/other/c.wav", "bbbb"},
           {folder, "/lib/q.wav", "aaaa"}, {folder, "/lib/r.wav", "aaaa"}, {folder, "/lib/solo.wav", "cccc"},
           {folder, "/lib/e1.wav", ""}, {folder, "/lib/e2.wav", ""}}) {
    Sample s = testsupport::NewSample(f, path, hash);
    ASSERT_TRUE(db->UpsertSample(s));
  }
  Exec("UPDATE samples SET hash = NULL WHERE name LIKE 'e%'");
  auto groups = db->FindDuplicates();
  ASSERT_TRUE(groups);
  std::vector<std::string> got;
  for (const auto& g : *groups) {
    std::string line = g.Hash + ":";
    for (const auto& s : g.Samples) line += " " + s.Path;
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"aaaa: /lib/q.wav /lib/r.wav",
                                           "bbbb: /lib/m.wav /other/c.wav /other/z.wav"}));
  json::Writer w;
  DuplicateGroup g{"aaaa", {}};
  WriteValue(w, g);
  EXPECT_EQ(w.Take(), R"({"hash":"aaaa","samples":[]})");
}

}  // namespace
}  // namespace mt::db
