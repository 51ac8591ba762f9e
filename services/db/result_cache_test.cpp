/*
 * Tests the memo cache and its keys. CKey renders a name and its arguments into one text key.
 * ResultCache stores each successful result under that key together with the version read from its
 * version function, and serves it only while that version still matches. The last test runs the
 * cache under the database, where both its own writes and another process's writes move the
 * version.
 */
#include "services/db/result_cache.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/process.h"
#include "services/db/db.h"
#include "services/db/test_support.h"

namespace mt::db {
namespace {

using testsupport::MustOpen;

// A local argument type whose AppendCacheKey overload lets CKey render it. Limit and offset both
// enter the key, so two pages of the same search get different keys.
struct Filter {
  std::string text;
  int limit = 0, offset = 0;
};
void AppendCacheKey(std::string& out, const Filter& f) {
  out += Quote(f.text) + "," + std::to_string(f.limit) + "," + std::to_string(f.offset);
}

TEST(CKey, RendersEveryArgument) {
  EXPECT_EQ(CKey("listFolders"), "listFolders");
  EXPECT_EQ(CKey("pathTree", int64_t{0}), "pathTree(0)");
  // Strings are quoted with inner quotes escaped, doubles and bools are printed as they are,
  // vectors become brackets of space-separated quoted items, and an empty optional is rendered as
  // nil.
  EXPECT_EQ(CKey("x", std::string("a\"b"), 1.5, true, std::vector<std::string>{"p", "q"}, std::optional<int>{}),
            R"(x("a\"b",1.5,true,["p" "q"],nil))");
  EXPECT_NE(CKey("filterStats", Filter{"k", 50, 0}), CKey("filterStats", Filter{"k", 50, 50}));
  // Each element is quoted on its own, so the one item "a b" cannot collide with the two items a
  // and b.
  EXPECT_NE(CKey("x", std::vector<std::string>{"a b"}), CKey("x", std::vector<std::string>{"a", "b"}));
}

// Runs counts computations. "b" is a miss at version 1, and the move to version 2 retires "a".
// Version 0 stores nothing, so returning to 2 serves the entry computed at 2 (the value 3).
TEST(ResultCache, KeepsResultsUntilTheVersionMoves) {
  std::atomic<int64_t> version{1};
  ResultCache cache([&] { return version.load(); });
  int runs = 0;
  auto compute = [&]() -> Result<int> { return ++runs; };
  EXPECT_EQ(*cache.Get<int>("a", compute).value(), 1);
  EXPECT_EQ(*cache.Get<int>("a", compute).value(), 1);
  EXPECT_EQ(*cache.Get<int>("b", compute).value(), 2);
  version = 2;
  EXPECT_EQ(*cache.Get<int>("a", compute).value(), 3);
  version = 0;  // unreadable: every call computes, nothing is kept
  EXPECT_EQ(*cache.Get<int>("a", compute).value(), 4);
  EXPECT_EQ(*cache.Get<int>("a", compute).value(), 5);
  version = 2;
  EXPECT_EQ(*cache.Get<int>("a", compute).value(), 3);
}

TEST(ResultCache, ErrorsAreNeverStored) {
  ResultCache cache([] { return int64_t{1}; });
  int runs = 0;
  auto failing = [&]() -> Result<int> {
    ++runs;
    return Fail("boom");
  };
  EXPECT_FALSE(cache.Get<int>("a", failing).has_value());
  EXPECT_FALSE(cache.Get<int>("a", failing).has_value());
  EXPECT_EQ(runs, 2);
}

// The version moves from 1 to 2 during the first computation, so its result is not served
// afterwards. The second call computes 2 at version 2, and the third call hits it.
TEST(ResultCache, AResultComputedAcrossACommitIsNotServedLater) {
  std::atomic<int64_t> version{1};
  ResultCache cache([&] { return version.load(); });
  int runs = 0;
  auto slow = [&]() -> Result<int> {
    ++runs;
    if (runs == 1) version = 2;  // a commit lands while the first computation runs
    return runs;
  };
  EXPECT_EQ(*cache.Get<int>("a", slow).value(), 1);
  EXPECT_EQ(*cache.Get<int>("a", slow).value(), 2);
  EXPECT_EQ(*cache.Get<int>("a", slow).value(), 2);
}

TEST(ResultCache, OwnWritesAndAnotherProcessRetireEntries) {
  testing::TempDir dir;
  std::string path = dir.Join("lib.db");
  auto db = MustOpen(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->UpsertFolder("/a"));
  auto first = db->ListFolders().value();
  // Comparing pointers shows that a hit hands back the stored object itself, not a recomputed one.
  EXPECT_EQ(db->ListFolders().value().get(), first.get());  // a hit shares the stored value

  // A write to an unrelated table retires it too.
  ASSERT_TRUE((*db->writer())->Exec("INSERT INTO playlists(name, created_at, updated_at) VALUES('p', 1, 1)"));
  auto second = db->ListFolders().value();
  EXPECT_NE(second.get(), first.get());

  // The sqlite3 command-line tool writes to the same file from outside this process. The next
  // listing must see its folder, so the cached list is not reused.
  process::Command cmd;
  cmd.argv = {MT_SQLITE3_CLI, path, "INSERT INTO folders(path, added_at) VALUES('/from-cli', 1);"};
  process::RunOptions opts;
  opts.timeout = std::chrono::seconds(20);
  auto r = process::Run(Background(), cmd, opts);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  ASSERT_EQ(r->exit_code, 0) << r->stderr_text;
  auto third = db->ListFolders().value();
  ASSERT_EQ(third->size(), 2u);
  EXPECT_EQ((*third)[1].Path, "/from-cli");
}

}  // namespace
}  // namespace mt::db
