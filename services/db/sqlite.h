// A thin RAII layer over the SQLite C API: a connection, a prepared
// statement that is finalized at scope end, and a transaction that rolls
// back unless committed. Errors carry SQLite's own message unchanged.
//
// A Conn is used by one thread at a time (the pools hand connections out
// exclusively); nothing here locks.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace mt::db {

// The shared value of every call on a handle or pool that was closed.
inline constexpr ErrorKind kClosed{"sql: database is closed"};
// A query that had to yield one row yielded none.
inline constexpr ErrorKind kNoRows{"sql: no rows in result set"};

// The bound-variable limit the queries plan for; id lists longer than this
// are split by their callers.
inline constexpr int kMaxVariables = 32766;

// `ids` in consecutive pieces of at most `per` ids, for statements with one
// bound variable per id.
std::vector<std::span<const int64_t>> ChunkIDs(std::span<const int64_t> ids, size_t per = kMaxVariables);

// SQLite's message for `rc` on `db` ("UNIQUE constraint failed: ...").
Error SqliteError(sqlite3* db, int rc);

class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Stmt(Stmt&& o) noexcept;
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  // Binding, 1-based like SQLite. Each returns *this; a failed bind is kept
  // and reported by the next Step or Exec.
  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, int v) { return Bind(i, static_cast<int64_t>(v)); }
  Stmt& Bind(int i, double v);
  Stmt& Bind(int i, std::string_view v);
  Stmt& Bind(int i, const std::string& v) { return Bind(i, std::string_view(v)); }
  Stmt& Bind(int i, const char* v) { return Bind(i, std::string_view(v)); }
  Stmt& BindNull(int i);
  // An empty text is bound as NULL.
  Stmt& BindNullable(int i, std::string_view v);
  Stmt& BindBlob(int i, std::span<const uint8_t> v);
  template <class T>
  Stmt& Bind(int i, const std::optional<T>& v) {
    return v ? Bind(i, *v) : BindNull(i);
  }

  // Steps once: true with a row, false when done.
  Result<bool> Step();
  // Steps to the end, then resets and clears the bindings for the next run.
  Result<void> Exec();
  // Resets for another run, keeping the bindings.
  void Reset();
  void ClearBindings();

  bool IsNull(int col) const;
  int64_t Int(int col) const;
  double Double(int col) const;
  // NULL reads as the empty text.
  std::string Text(int col) const;
  std::vector<uint8_t> Blob(int col) const;
  // The blob in place, valid until the next step, reset or column call.
  std::span<const uint8_t> BlobView(int col) const;
  std::optional<int64_t> OptInt(int col) const;
  std::optional<double> OptDouble(int col) const;
  std::optional<std::string> OptText(int col) const;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int bind_rc_ = SQLITE_OK;
};

class Conn {
 public:
  Conn() = default;
  // Opens `path` with SQLite open flags; the connection gets the extended
  // result codes and the bound-variable limit of kMaxVariables.
  static Result<Conn> Open(const std::string& path, int flags);
  Conn(Conn&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Conn& operator=(Conn&& o) noexcept;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() { (void)Close(); }

  // Runs one or more statements without results.
  Result<void> Exec(std::string_view sql);
  Result<Stmt> Prepare(std::string_view sql);
  // The first column of the first row as an integer (0 when no row).
  Result<int64_t> QueryInt(std::string_view sql);
  int64_t Changes() const;
  // Finalizes nothing: every Stmt must be gone. Idempotent.
  Result<void> Close();

  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* get() const { return db_; }

 private:
  explicit Conn(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// Runs `head` + "(?,…,?)" + `tail` once per piece of `ids` (ChunkIDs with
// `per`), the ids bound from the first placeholder on, and calls `row` for
// every row, pieces in order. A failing `row` ends the walk with its error.
Result<void> QueryIDChunks(Conn& conn, std::string_view head, std::string_view tail, std::span<const int64_t> ids,
                           const std::function<Result<void>(Stmt&)>& row, size_t per = kMaxVariables);

// BEGIN IMMEDIATE on construction; rolls back at scope end unless Commit
// succeeded. The connection must outlive the Tx.
class Tx {
 public:
  static Result<Tx> Begin(Conn& conn);
  Tx(Tx&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
  Tx& operator=(Tx&&) = delete;
  Tx(const Tx&) = delete;
  ~Tx() { Rollback(); }

  Conn& conn() const { return *conn_; }
  Result<void> Commit();
  // Undoes the transaction; a no-op after Commit or a previous Rollback.
  void Rollback();

 private:
  explicit Tx(Conn* conn) : conn_(conn) {}
  Conn* conn_ = nullptr;
};

}  // namespace mt::db
