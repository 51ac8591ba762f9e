// A small sample library for the query tests (not part of the library).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/db/test_support.h"

namespace mt::db::testsupport {

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    db = MustOpen(dir.Join("lib.db"));
    ASSERT_TRUE(db);
    folder = db->UpsertFolder("/lib").value();
  }

  // Adds a sample `name` under the folder-relative directory `rel`, then
  // runs `set` (an SQL SET list such as "bpm = 120") on its row.
  int64_t Add(const std::string& name, const std::string& rel = "", const std::string& set = "") {
    std::string path = "/lib/" + (rel.empty() ? "" : rel + "/") + name;
    Sample s = NewSample(folder, path, "h-" + name, rel);
    s.Name = name;
    auto r = db->UpsertSample(s);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    if (!set.empty()) Exec("UPDATE samples SET " + set + " WHERE id = " + std::to_string(s.ID));
    return s.ID;
  }

  void Exec(const std::string& sql) {
    auto lease = db->writer();
    ASSERT_TRUE(lease.has_value());
    auto r = (*lease)->Exec(sql);
    ASSERT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().Message());
  }

  std::vector<std::string> Names(const std::vector<Sample>& page) {
    std::vector<std::string> out;
    for (const auto& s : page) out.push_back(s.Name);
    return out;
  }

  // The names of a whole page of `f`, sorted, for set comparisons.
  std::vector<std::string> Matching(SampleFilter f) {
    f.Limit = 5000;
    auto page = db->ListSamples(f);
    EXPECT_TRUE(page.has_value()) << (page ? "" : page.error().Message());
    if (!page) return {};
    auto names = Names(*page);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The query plan's detail lines.
  std::vector<std::string> Plan(const std::string& sql, const std::vector<SqlValue>& args = {}) {
    auto lease = db->reader();
    EXPECT_TRUE(lease.has_value());
    auto st = (*lease)->Prepare("EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(st.has_value()) << sql;
    std::vector<std::string> out;
    if (!st) return out;
    BindAll(*st, args);
    while (true) {
      auto row = st->Step();
      if (!row || !*row) break;
      out.push_back(st->Text(3));
    }
    return out;
  }

  testing::TempDir dir;
  std::unique_ptr<DB> db;
  int64_t folder = 0;
};

// True when a plan reads `samples` row by row without an index.
inline bool FullScanOfSamples(const std::vector<std::string>& plan) {
  for (const auto& line : plan) {
    if (line == "SCAN samples") return true;
  }
  return false;
}

}  // namespace mt::db::testsupport
