/*
 * Exercises the SQLite wrapper and the connection pool. A Tx rolls back unless it is committed.
 * Bound NULLs stay apart from empty blobs. The variable limit and the id chunking agree. A pool of
 * two hands out at most two connections at once and refuses checkouts after Close.
 */
#include "services/db/sqlite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "services/db/pool.h"
#include "testing/temp_dir.h"

namespace mt::db {
namespace {

// Each ":memory:" connection has its own empty database, so every test starts from nothing.
Conn Memory() { return std::move(Conn::Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).value()); }

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  Conn c = Memory();
  ASSERT_TRUE(c.Exec("CREATE TABLE t(x)"));
  {
    auto tx = Tx::Begin(c);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(c.Exec("INSERT INTO t VALUES(1)"));
  }
  // The first Tx left scope without Commit, so its insert was rolled back.
  EXPECT_EQ(c.QueryInt("SELECT count(*) FROM t").value(), 0);
  {
    auto tx = Tx::Begin(c);
    ASSERT_TRUE(c.Exec("INSERT INTO t VALUES(1)"));
    ASSERT_TRUE(tx->Commit());
    // A committed Tx cannot commit again: the second call yields no value.
    EXPECT_FALSE(tx->Commit().has_value());
  }
  EXPECT_EQ(c.QueryInt("SELECT count(*) FROM t").value(), 1);
}

TEST(Sqlite, BindingAndReadingKeepNullsAndEmptyBlobsApart) {
  Conn c = Memory();
  ASSERT_TRUE(c.Exec("CREATE TABLE t(a, b, c, d)"));
  auto ins = c.Prepare("INSERT INTO t VALUES(?, ?, ?, ?)").value();
  // As the reads below show, an empty string through BindNullable and an empty optional both store
  // NULL, while an empty blob is stored as a blob.
  ins.BindNullable(1, "").BindNullable(2, "x").BindBlob(3, {}).Bind(4, std::optional<double>{});
  ASSERT_TRUE(ins.Exec());
  auto q = c.Prepare("SELECT a IS NULL, b, typeof(c), d FROM t").value();
  ASSERT_TRUE(q.Step().value());
  EXPECT_EQ(q.Int(0), 1);
  EXPECT_EQ(q.Text(1), "x");
  EXPECT_EQ(q.Text(2), "blob");
  EXPECT_FALSE(q.OptDouble(3).has_value());
  // A NULL column reads as an empty string through Text.
  EXPECT_EQ(q.Text(3), "");
}

TEST(Sqlite, TheVariableLimitIsHeldAndIdListsAreSplit) {
  Conn c = Memory();
  EXPECT_EQ(sqlite3_limit(c.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1), kMaxVariables);
  std::vector<int64_t> ids(70000);
  auto parts = ChunkIDs(ids);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].size(), 32766u);
  // 70000 ids in chunks of 32766 give 32766, 32766 and 70000 - 65532 = 4468.
  EXPECT_EQ(parts[2].size(), 70000u - 2 * 32766u);
  EXPECT_TRUE(ChunkIDs({}).empty());
}

TEST(Pool, HandsEachConnectionToOneCallerAtATime) {
  testing::TempDir dir;
  std::atomic<int> opened{0};
  Pool pool(
      [&]() -> Result<Conn> {
        ++opened;
        return Conn::Open(dir.Join("p.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      },
      2);
  std::atomic<int> inside{0}, most{0};
  std::vector<std::jthread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 20; ++j) {
        auto lease = pool.Checkout();
        ASSERT_TRUE(lease);
        int now = ++inside;
        int seen = most.load();
        // Raises most to now unless another thread already stored a higher value. A failed
        // exchange reloads seen, so the loop ends once most >= now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        --inside;
      }
    });
  }
  // Destroying the jthreads joins them, so every checkout has finished before the checks run.
  threads.clear();
  EXPECT_LE(most.load(), 2);
  // The factory ran at most twice, so the leases reused the same two connections.
  EXPECT_LE(opened.load(), 2);
  EXPECT_TRUE(pool.Close());
  EXPECT_TRUE(pool.Close());
  auto late = pool.Checkout();
  ASSERT_FALSE(late.has_value());
  EXPECT_TRUE(late.error().Is(kClosed));
}

}  // namespace
}  // namespace mt::db
