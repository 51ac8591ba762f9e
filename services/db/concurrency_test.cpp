// Readers, batch writers, index upkeep and searches at once. Also run under
// the thread sanitizer (`make tsan`).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "services/db/db.h"
#include "services/db/float_blob.h"
#include "services/db/test_support.h"

namespace mt::db {
namespace {

TEST(Concurrency, ReadersBatchesUpkeepAndSearchesTogether) {
  testing::TempDir dir;
  auto db = testsupport::MustOpen(dir.Join("lib.db"));
  ASSERT_TRUE(db);
  // One folder is registered up front; the readers below check that the folder list stays at
  // exactly one.
  const int64_t folder = db->UpsertFolder(dir.Path()).value();
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::atomic<int> batches{0};
  // Worker threads only count failures; the main thread checks the total once all have stopped.
  auto check = [&](bool ok) {
    if (!ok) failures.fetch_add(1);
  };

  std::vector<std::jthread> threads;
  // Two writers: batches of new samples with vectors, mirrored after commit.
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      std::vector<float> v(kEmbeddingDims);
      // Each writer makes 15 batches of 20, so the two writers add 600 samples; file names include
      // the writer number, so paths never collide.
      for (int b = 0; b < 15; ++b) {
        std::vector<Sample> batch;
        for (int i = 0; i < 20; ++i) {
          batch.push_back(testsupport::NewSample(
              folder, dir.Path() + "/w" + std::to_string(w) + "/" + std::to_string(b * 20 + i) + ".wav", "h", "D"));
        }
        check(db->UpsertSamples(batch).has_value());
        {
          auto lease = db->writer();
          check(lease.has_value());
          if (!lease) continue;
          auto tx = Tx::Begin(**lease);
          check(tx.has_value());
          if (!tx) continue;
          // Vectors are written to the table inside a transaction on the writer lease, and each
          // depends only on the sample's id, so the index later receives the same values after the
          // commit.
          auto stmt = (*lease)->Prepare("UPDATE samples SET embedding = ?, embedding_version = 2 WHERE id = ?");
          for (auto& s : batch) {
            for (int d = 0; d < kEmbeddingDims; ++d) v[d] = float((s.ID * 31 + d) % 17);
            stmt->BindBlob(1, EncodeFloat32s(v)).Bind(2, s.ID);
            check(stmt->Exec().has_value());
          }
          // The prepared statement is released before Commit, while the lease still holds its
          // connection.
          stmt = Stmt();
          check(tx->Commit().has_value());
        }
        for (auto& s : batch) {
          for (int d = 0; d < kEmbeddingDims; ++d) v[d] = float((s.ID * 31 + d) % 17);
          db->embUpsert(s.ID, v);
        }
        // Batches 3, 7 and 11 of each writer delete two samples, 2 × 3 × 2 = 12 deletions, hence
        // 588 rows at the end.
        if (b % 4 == 3) {
          const int64_t ids[] = {batch[0].ID, batch[1].ID};
          check(db->DeleteSamples(ids).has_value());
        }
        batches.fetch_add(1);
      }
    });
  }
  // Readers of the cache, the allow-list and the waveform cache.
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      while (!stop) {
        auto folders = db->ListFolders();
        check(folders.has_value() && folders.value()->size() == 1);
        check(db->CountSamples().has_value());
        check(db->IsAllowedPath(dir.Path() + "/w0/1.wav"));
        (void)db->GetWaveform(1, "h", 10);
      }
    });
  }
  // Searches, with the occasional stale mark forcing a reload.
  threads.emplace_back([&] {
    std::vector<float> q(kEmbeddingDims, 1.0f);
    std::vector<double> w(kEmbeddingDims, 1.0);
    int n = 0;
    while (!stop) {
      check(db->searchEmbIndex(q, 2, 0, nullptr, nullptr, 20, w).has_value());
      // Every tenth search marks the index stale, so later searches reload it while the writers
      // keep changing the table.
      if (++n % 10 == 0) db->markEmbeddingsDirty();
    }
  });
  // Adding the same root over and over exercises the allow-list's write lock against the readers;
  // duplicates are not added.
  threads.emplace_back([&] {
    while (!stop) db->AddAllowedRoot(dir.Path() + "/extra");
  });

  // The first two threads are the writers; once both finish, stop ends the loops, and clearing the
  // jthreads joins the rest.
  threads[0].join();
  threads[1].join();
  stop = true;
  threads.clear();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(batches.load(), 30);
  // Whatever mix of loads and upkeep happened, the index agrees with the table.
  std::vector<float> q(kEmbeddingDims, 1.0f);
  std::vector<double> w(kEmbeddingDims, 1.0);
  // Because the last search may have marked the index stale, one more search is run before its ids
  // are read.
  ASSERT_TRUE(db->searchEmbIndex(q, 2, 0, nullptr, nullptr, 1, w).has_value());
  auto in_index = db->emb().IdsInOrder();
  std::sort(in_index.begin(), in_index.end());
  std::vector<int64_t> in_table;
  {
    auto lease = db->reader();
    auto stmt = (*lease)->Prepare("SELECT id FROM samples WHERE embedding IS NOT NULL ORDER BY id");
    while (*stmt->Step()) in_table.push_back(stmt->Int(0));
  }
  EXPECT_EQ(in_index, in_table);
  EXPECT_EQ(testsupport::ReaderInt(*db, "SELECT count(*) FROM samples"), 600 - 2 * 2 * 3);
  ASSERT_TRUE(db->Close());
}

}  // namespace
}  // namespace mt::db
