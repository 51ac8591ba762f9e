// Helpers shared by the tests of this package (not part of the library).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/db/db.h"
#include "testing/temp_dir.h"

namespace mt::db::testsupport {

// On failure this records a non-fatal test failure and returns null, so callers must assert on the
// result before using it.
inline std::unique_ptr<DB> MustOpen(const std::string& path) {
  auto db = Open(path);
  if (!db) {
    ADD_FAILURE() << "open " << path << ": " << db.error().Message();
    return nullptr;
  }
  return std::move(*db);
}

// A raw connection for inspecting or preparing a file behind the handle.
inline Conn RawConn(const std::string& path) {
  // Opens a separate connection to the file. If that fails, the failure is recorded and a default
  // Conn is returned.
  auto c = Conn::Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(c.has_value());
  return c ? std::move(*c) : Conn();
}

inline int64_t QueryInt(Conn& c, const std::string& sql) {
  auto v = c.QueryInt(sql);
  EXPECT_TRUE(v.has_value()) << sql << ": " << (v ? "" : v.error().Message());
  // Gives -1 when the query fails, after the expectation has recorded the error.
  return v ? *v : -1;
}

inline int64_t ReaderInt(DB& db, const std::string& sql) {
  auto lease = db.reader();
  EXPECT_TRUE(lease.has_value());
  if (!lease) return -1;
  return QueryInt(**lease, sql);
}

inline std::vector<std::string> QueryTexts(Conn& c, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = c.Prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql;
  if (!stmt) return out;
  for (;;) {
    auto row = stmt->Step();
    EXPECT_TRUE(row.has_value()) << sql;
    // Stops at the end of the rows or at the first step error.
    if (!row || !*row) break;
    out.push_back(stmt->Text(0));
  }
  return out;
}

inline Sample NewSample(int64_t folder_id, const std::string& path, const std::string& hash = "h",
                        const std::string& rel = "") {
  Sample s;
  s.Path = path;
  s.FolderID = folder_id;
  // The name is the text after the last '/'. With no '/', rfind gives npos, and npos + 1 wraps to
  // 0, so the whole path is used.
  s.Name = path.substr(path.rfind('/') + 1);
  s.Ext = ".wav";
  s.Size = 100;
  s.MTime = 1700000000;
  s.Hash = hash;
  s.RelPath = rel;
  return s;
}

}  // namespace mt::db::testsupport
