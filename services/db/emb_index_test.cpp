/*
 * Tests the in-memory embedding index against a brute-force weighted cosine search, then checks
 * tie order, version and set filtering, group weights, incremental upkeep, and the lazy load and
 * reload through DB. Each test fills an EmbIndex by taking LoadLock and calling InstallLocked
 * inside its own scope, so the lock is released before searchIdx runs. The last test works through
 * DB: the first searchEmbIndex loads the index from the samples table, and later direct SQL writes
 * stay unseen until markEmbeddingsDirty forces a reload.
 */
#include "services/db/emb_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "services/db/db.h"
#include "services/db/float_blob.h"
#include "services/db/test_support.h"

namespace mt::db {
namespace {

using testsupport::MustOpen;

// Builds a stored row. The version defaults to 2, the version nearly every search below asks for,
// so passing 1 makes a row invisible to those searches.
EmbIndex::Row RowOf(int64_t id, const std::vector<float>& v, int32_t version = 2) {
  return EmbIndex::Row{id, version, EncodeFloat32s(v)};
}

// All-ones weights turn the weighted cosine into a plain cosine.
std::vector<double> Ones() { return std::vector<double>(kEmbeddingDims, 1.0); }

// The plain definition: weighted cosine distance of every candidate,
// ordered by distance and then by index order, cut at k.
std::vector<scored> Naive(const std::vector<std::pair<int64_t, std::vector<float>>>& rows,
                          const std::vector<float>& q, int64_t excluded, int k, const std::vector<double>& w) {
  std::vector<scored> all;
  for (const auto& [id, v] : rows) {
    if (id == excluded) continue;
    // Each weight multiplies both vectors before the cosine, so every term carries w squared.
    // Example: q=(1,0), v=(1,1), w=(1,1) gives dot=1, qq=1, vv=2, so d = 1 - 1/sqrt(2) ≈ 0.293.
    double dot = 0, qq = 0, vv = 0;
    for (size_t i = 0; i < q.size(); ++i) {
      dot += w[i] * w[i] * double(q[i]) * double(v[i]);
      qq += (w[i] * q[i]) * (w[i] * q[i]);
      vv += w[i] * w[i] * double(v[i]) * double(v[i]);
    }
    // If either weighted length is zero, the distance is taken as 1 rather than dividing by zero.
    // Clamping keeps rounding from pushing the cosine past ±1.
    double d = (qq == 0 || vv == 0) ? 1 : 1 - std::clamp(dot / (std::sqrt(qq) * std::sqrt(vv)), -1.0, 1.0);
    all.push_back({id, d});
  }
  // stable_sort keeps the row order for equal distances. The index must reproduce this tie order
  // exactly.
  std::stable_sort(all.begin(), all.end(), [](const scored& a, const scored& b) { return a.dist < b.dist; });
  // Fewer candidates than k are returned whole.
  if (all.size() > static_cast<size_t>(k)) all.resize(static_cast<size_t>(k));
  return all;
}

TEST(EmbIndex, MatchesTheNaiveSearchWithExactDuplicates) {
  // The fixed seed makes the 600 rows and the duplicate picks the same on every run.
  std::mt19937 rng(7);
  std::normal_distribution<float> g;
  std::vector<std::pair<int64_t, std::vector<float>>> rows;
  std::vector<EmbIndex::Row> stored;
  for (int64_t id = 1; id <= 600; ++id) {
    std::vector<float> v(kEmbeddingDims);
    // Every fifth row copies an earlier one exactly: ties of equal distance.
    if (id % 5 == 0) {
      // The first copy happens at id 5, when four rows already exist, so the random pick always
      // has a row to copy.
      v = rows[static_cast<size_t>(std::uniform_int_distribution<int>(0, static_cast<int>(rows.size()) - 1)(rng))].second;
    } else {
      for (auto& x : v) x = g(rng);
    }
    rows.emplace_back(id, v);
    stored.push_back(RowOf(id, v));
  }
  EmbIndex idx;
  {
    auto lock = idx.LoadLock();
    idx.InstallLocked(stored);
  }
  // This is used only for its group weights. Odd trials search with them and even trials with all
  // ones.
  SimilarOpts weighted{0, 2, 0.5, 0};
  for (int trial = 0; trial < 40; ++trial) {
    // The query is itself a stored row (index trial*13 mod 600), so it meets itself at distance 0
    // unless that row is excluded.
    const auto& q = rows[static_cast<size_t>(trial * 13 % rows.size())].second;
    int k = 1 + trial % 25;
    auto w = trial % 2 ? dimWeights(weighted.groupWeights()) : Ones();
    // Every third trial excludes the row at position trial, which is id trial+1. The other trials
    // pass 0, which matches no id.
    int64_t excluded = trial % 3 == 0 ? rows[static_cast<size_t>(trial)].first : 0;
    auto got = idx.searchIdx(q, 2, excluded, nullptr, nullptr, k, w);
    auto want = Naive(rows, q, excluded, k, w);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, want[i].id) << "trial " << trial << " rank " << i;
      // Distances are compared exactly, not within a tolerance, so the index's arithmetic must
      // give bit-identical results to Naive.
      EXPECT_EQ(got[i].dist, want[i].dist);
    }
  }
}

TEST(EmbIndex, EqualDistancesKeepTheRowsMetFirst) {
  EmbIndex idx;
  std::vector<EmbIndex::Row> rows;
  std::vector<float> v(kEmbeddingDims, 1.0f);
  // Five identical vectors are inserted in falling id order. The expected top three follow
  // insertion order, not id order.
  for (int64_t id : {50, 40, 30, 20, 10}) rows.push_back(RowOf(id, v));
  {
    auto lock = idx.LoadLock();
    idx.InstallLocked(rows);
  }
  auto got = idx.searchIdx(v, 2, 0, nullptr, nullptr, 3, Ones());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 50);
  EXPECT_EQ(got[1].id, 40);
  EXPECT_EQ(got[2].id, 30);
}

TEST(EmbIndex, FiltersVersionsAndSets) {
  EmbIndex idx;
  std::vector<float> v(kEmbeddingDims, 0.5f), zero(kEmbeddingDims, 0.0f);
  {
    auto lock = idx.LoadLock();
    // Row 1 carries version 1 and the rest version 2, so the version argument of the search splits
    // them.
    idx.InstallLocked(std::vector<EmbIndex::Row>{RowOf(1, v, 1), RowOf(2, v), RowOf(3, v), RowOf(4, v)});
  }
  auto ids = [](const std::vector<scored>& s) {
    std::vector<int64_t> out;
    for (const auto& x : s) out.push_back(x.id);
    return out;
  };
  EXPECT_EQ(ids(idx.searchIdx(v, 2, 0, nullptr, nullptr, 10, Ones())), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(ids(idx.searchIdx(v, 1, 0, nullptr, nullptr, 10, Ones())), std::vector<int64_t>{1});
  std::unordered_set<int64_t> allowed{2, 3}, denied{3};
  // allowed narrows the hits to {2, 3}, and denied then drops 3, leaving only row 2.
  EXPECT_EQ(ids(idx.searchIdx(v, 2, 0, &allowed, &denied, 10, Ones())), std::vector<int64_t>{2});
  // An all-zero query has zero weighted length, so every hit gets distance 1.
  for (const auto& s : idx.searchIdx(zero, 2, 0, nullptr, nullptr, 10, Ones())) EXPECT_EQ(s.dist, 1.0);
  std::vector<float> short_q(47, 1.0f);
  // A query of 47 values is shorter than kEmbeddingDims (the weights are read at index 47), so no
  // row can be compared and the result is empty.
  EXPECT_TRUE(idx.searchIdx(short_q, 2, 0, nullptr, nullptr, 10, Ones()).empty());
}

TEST(EmbIndex, WeightsSelectTheGroups) {
  SimilarOpts none;
  // Default options: k is 20 and the weights are all ones.
  EXPECT_EQ(none.k(), 20);
  EXPECT_EQ(dimWeights(none.groupWeights()), Ones());
  // The expectations below show this k of 5 and weights of zero over 29..34 and one over 35..47.
  SimilarOpts pitch{5, 0, 0, 1};
  EXPECT_EQ(pitch.k(), 5);
  auto w = dimWeights(pitch.groupWeights());
  EXPECT_EQ(w[29], 0);
  EXPECT_EQ(w[34], 0);
  EXPECT_EQ(w[35], 1);
  EXPECT_EQ(w[47], 1);
  // With pitch alone, a row that differs only in timbre is identical.
  std::vector<float> q(kEmbeddingDims, 1.0f), a = q, b = q;
  a[0] = -9;   // timbre differs
  b[40] = -9;  // pitch differs
  EmbIndex idx;
  {
    auto lock = idx.LoadLock();
    idx.InstallLocked(std::vector<EmbIndex::Row>{RowOf(1, b), RowOf(2, a)});
  }
  auto got = idx.searchIdx(q, 2, 0, nullptr, nullptr, 2, w);
  ASSERT_EQ(got.size(), 2u);
  // Row 2 differs only at index 0, whose weight is zero, so it sits at distance 0 and ranks ahead
  // of row 1, even though row 1 was installed first.
  EXPECT_EQ(got[0].id, 2);
  EXPECT_NEAR(got[0].dist, 0, 1e-12);
}

TEST(EmbIndex, UpkeepMirrorsWritesOrGoesStale) {
  EmbIndex idx;
  std::vector<float> a(kEmbeddingDims, 1.0f), b(kEmbeddingDims, 2.0f), c(kEmbeddingDims, 3.0f);
  // Before any install the index has no rows, and the upsert is dropped.
  idx.idxUpsert(1, a, 2);  // not loaded: ignored
  EXPECT_EQ(idx.Size(), 0u);
  {
    auto lock = idx.LoadLock();
    idx.InstallLocked(std::vector<EmbIndex::Row>{RowOf(1, a), RowOf(2, b), RowOf(3, c)});
  }
  const int64_t middle[] = {2};
  // Removing a middle row keeps the remaining rows in their order.
  idx.idxRemove(middle);
  EXPECT_EQ(idx.IdsInOrder(), (std::vector<int64_t>{1, 3}));
  // Upserting an id already present replaces its vector in place.
  idx.idxUpsert(3, a, 2);
  EXPECT_EQ(idx.VectorOf(3), a);
  EXPECT_EQ(idx.VectorOf(1), a);
  // A new id is appended at the end of the order.
  idx.idxUpsert(4, b, 2);
  EXPECT_EQ(idx.IdsInOrder(), (std::vector<int64_t>{1, 3, 4}));
  idx.idxUpsert(4, {}, 0);  // an empty vector removes the row
  EXPECT_EQ(idx.IdsInOrder(), (std::vector<int64_t>{1, 3}));
  // Only the version changes, so a version-1 search now finds row 1 alone.
  idx.idxSetVersion(1, 1);
  EXPECT_EQ(idx.searchIdx(a, 1, 0, nullptr, nullptr, 5, Ones()).size(), 1u);
  EXPECT_TRUE(idx.Current());
  std::vector<float> short_v(47, 1.0f);
  // A vector of the wrong length cannot be indexed, so the index marks itself not current, which
  // makes the next DB search reload it.
  idx.idxUpsert(5, short_v, 2);
  EXPECT_FALSE(idx.Current());
}

TEST(EmbIndex, LoadsAtTheFirstSearchAndReloadsWhenStale) {
  testing::TempDir dir;
  auto db = MustOpen(dir.Join("lib.db"));
  ASSERT_TRUE(db);
  std::vector<float> q(kEmbeddingDims, 1.0f);
  auto w = Ones();
  // The first search on an empty library loads an empty index and finds nothing.
  EXPECT_TRUE(db->searchEmbIndex(q, 2, 0, nullptr, nullptr, 20, w).value().empty());

  int64_t folder = db->UpsertFolder("/lib").value();
  std::vector<Sample> batch;
  for (int i = 0; i < 4; ++i) batch.push_back(testsupport::NewSample(folder, "/lib/" + std::to_string(i) + ".wav"));
  ASSERT_TRUE(db->UpsertSamples(batch));
  {
    auto lease = db->writer();
    auto stmt = (*lease)->Prepare("UPDATE samples SET embedding = ?, embedding_version = ? WHERE id = ?");
    for (size_t i = 0; i < batch.size(); ++i) {
      // Sample 3 gets a 47-value vector and the others full-length ones, so the reload below has a
      // length mismatch to skip.
      std::vector<float> v(i == 3 ? 47 : kEmbeddingDims, float(i + 1));
      stmt->BindBlob(1, EncodeFloat32s(v)).Bind(2, int64_t{2}).Bind(3, batch[i].ID);
      ASSERT_TRUE(stmt->Exec());
    }
  }
  // Still the index of the first search: writes outside the upkeep are not seen.
  EXPECT_TRUE(db->searchEmbIndex(q, 2, 0, nullptr, nullptr, 20, w).value().empty());
  // This marks the index stale, so the next search reloads it from the table.
  db->markEmbeddingsDirty();
  // Only vectors of the length met first are indexed.
  EXPECT_EQ(db->searchEmbIndex(q, 2, 0, nullptr, nullptr, 20, w).value().size(), 3u);
  const int64_t gone[] = {batch[0].ID};
  // DeleteSamples updates the index as well: three indexed rows minus one leaves two.
  ASSERT_TRUE(db->DeleteSamples(gone));
  EXPECT_EQ(db->emb().Size(), 2u);

  // A delete batch that fails half-way removes nothing, from the table or the index.
  ASSERT_TRUE((*db->writer())->Exec(
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON samples WHEN old.id = " + std::to_string(batch[2].ID) +
      " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // batch[1] alone could be deleted, but the trigger refuses batch[2], so the whole batch fails.
  const int64_t both[] = {batch[1].ID, batch[2].ID};
  EXPECT_FALSE(db->DeleteSamples(both).has_value());
  EXPECT_EQ(db->emb().Size(), 2u);
  // A count of 3 shows batch[1] is still in the table as well as in the index.
  EXPECT_EQ(db->CountSamples().value(), 3);
}

}  // namespace
}  // namespace mt::db
