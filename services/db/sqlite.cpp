/*
 * Wraps the SQLite C API in move-only owners. A Conn prepares Stmts, each Stmt finalizes its
 * handle when destroyed and keeps the first failed bind until Step reports it, and a Tx issues
 * BEGIN IMMEDIATE on its Conn and rolls back unless committed. ChunkIDs and QueryIDChunks split
 * long id lists so that each statement stays within kMaxVariables bound variables.
 */
#include "services/db/sqlite.h"

#include <algorithm>
#include <utility>

namespace mt::db {

// A `per` of 0 is treated as 1. Five ids with per = 2 give pieces of 2, 2 and 1.
std::vector<std::span<const int64_t>> ChunkIDs(std::span<const int64_t> ids, size_t per) {
  std::vector<std::span<const int64_t>> out;
  if (per == 0) per = 1;
  for (size_t at = 0; at < ids.size(); at += per) out.push_back(ids.subspan(at, std::min(per, ids.size() - at)));
  return out;
}

// A new statement is prepared for each piece because the last piece may have fewer placeholders.
// An error from `row` is returned unchanged and stops the walk.
Result<void> QueryIDChunks(Conn& conn, std::string_view head, std::string_view tail, std::span<const int64_t> ids,
                           const std::function<Result<void>(Stmt&)>& row, size_t per) {
  for (auto piece : ChunkIDs(ids, per)) {
    std::string sql(head);
    sql += "(";
    for (size_t i = 0; i < piece.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    sql += tail;
    auto st = conn.Prepare(sql);
    if (!st) return Fail(st.error());
    for (size_t i = 0; i < piece.size(); ++i) st->Bind(static_cast<int>(i + 1), piece[i]);
    for (;;) {
      auto stepped = st->Step();
      if (!stepped) return Fail(stepped.error());
      if (!*stepped) break;
      if (auto r = row(*st); !r) return r;
    }
  }
  return {};
}

// The connection's message is used only when its current error code equals `rc`; otherwise the
// generic text for `rc` is used, so the message always describes `rc`.
Error SqliteError(sqlite3* db, int rc) {
  if (db != nullptr && sqlite3_errcode(db) == rc) return Error(sqlite3_errmsg(db));
  return Error(sqlite3_errstr(rc));
}

// ---- Stmt ----

Stmt::Stmt(Stmt&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), stmt_(std::exchange(o.stmt_, nullptr)), bind_rc_(o.bind_rc_) {}

// The statement this object already owns is finalized before the other one is taken, so it is not
// leaked.
Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    db_ = std::exchange(o.db_, nullptr);
    stmt_ = std::exchange(o.stmt_, nullptr);
    bind_rc_ = o.bind_rc_;
  }
  return *this;
}

Stmt::~Stmt() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

namespace {
// Keeps the first failure: kept = SQLITE_RANGE with rc = SQLITE_OK stays SQLITE_RANGE.
int KeepFirst(int kept, int rc) { return kept != SQLITE_OK ? kept : rc; }
}  // namespace

Stmt& Stmt::Bind(int i, int64_t v) {
  bind_rc_ = KeepFirst(bind_rc_, sqlite3_bind_int64(stmt_, i, v));
  return *this;
}
Stmt& Stmt::Bind(int i, double v) {
  bind_rc_ = KeepFirst(bind_rc_, sqlite3_bind_double(stmt_, i, v));
  return *this;
}
Stmt& Stmt::Bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `v` may be destroyed right after the call.
  bind_rc_ = KeepFirst(bind_rc_, sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Stmt& Stmt::BindNull(int i) {
  bind_rc_ = KeepFirst(bind_rc_, sqlite3_bind_null(stmt_, i));
  return *this;
}
Stmt& Stmt::BindNullable(int i, std::string_view v) { return v.empty() ? BindNull(i) : Bind(i, v); }
Stmt& Stmt::BindBlob(int i, std::span<const uint8_t> v) {
  // A zero-length blob stays a blob (not NULL): SQLite needs a non-null pointer.
  static const uint8_t kEmpty = 0;
  const void* data = v.empty() ? &kEmpty : v.data();
  bind_rc_ = KeepFirst(bind_rc_, sqlite3_bind_blob64(stmt_, i, data, v.size(), SQLITE_TRANSIENT));
  return *this;
}

// A deferred bind failure is reported once and then cleared. After a step error the statement is
// reset so it can run again, and the message is taken before the reset so it comes from the
// failing step.
Result<bool> Stmt::Step() {
  if (stmt_ == nullptr) return Fail(Error(kClosed));
  if (bind_rc_ != SQLITE_OK) {
    int rc = std::exchange(bind_rc_, SQLITE_OK);
    return Fail(SqliteError(db_, rc));
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Error err = SqliteError(db_, rc);
  sqlite3_reset(stmt_);
  return Fail(std::move(err));
}

Result<void> Stmt::Exec() {
  for (;;) {
    auto row = Step();
    if (!row) {
      // Bindings are cleared on failure too, so the next run starts unbound.
      ClearBindings();
      return Fail(row.error());
    }
    if (!*row) break;
  }
  Reset();
  ClearBindings();
  return {};
}

void Stmt::Reset() {
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}
void Stmt::ClearBindings() {
  if (stmt_ != nullptr) sqlite3_clear_bindings(stmt_);
  bind_rc_ = SQLITE_OK;
}

// Column readers are meaningful only after Step has returned true.
bool Stmt::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int64_t Stmt::Int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Stmt::Double(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Stmt::Text(int col) const {
  // Text is read before its byte count, as SQLite requires, and the count keeps embedded NUL
  // bytes.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (p == nullptr) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}
std::vector<uint8_t> Stmt::Blob(int col) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  // A NULL column and a zero-length blob both read as empty.
  if (p == nullptr) return {};
  return std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col));
}
std::span<const uint8_t> Stmt::BlobView(int col) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  if (p == nullptr) return {};
  return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))};
}
std::optional<int64_t> Stmt::OptInt(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Int(col);
}
std::optional<double> Stmt::OptDouble(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Double(col);
}
std::optional<std::string> Stmt::OptText(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Text(col);
}

// ---- Conn ----

Result<Conn> Conn::Open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // A handle may be returned even when the open fails, so it is closed on the error path.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error err = SqliteError(db, rc);
    sqlite3_close_v2(db);
    return Fail(std::move(err));
  }
  sqlite3_extended_result_codes(db, 1);
  // Lowers the connection's limit to kMaxVariables, the value that ChunkIDs splits by.
  sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, kMaxVariables);
  return Conn(db);
}

Conn& Conn::operator=(Conn&& o) noexcept {
  if (this != &o) {
    (void)Close();
    db_ = std::exchange(o.db_, nullptr);
  }
  return *this;
}

Result<void> Conn::Exec(std::string_view sql) {
  if (db_ == nullptr) return Fail(Error(kClosed));
  std::string text(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    Error err = msg != nullptr ? Error(msg) : SqliteError(db_, rc);
    sqlite3_free(msg);
    return Fail(std::move(err));
  }
  return {};
}

Result<Stmt> Conn::Prepare(std::string_view sql) {
  if (db_ == nullptr) return Fail(Error(kClosed));
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so `sql` need not be NUL-terminated; only the first statement in it is
  // prepared.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    Error err = SqliteError(db_, rc);
    sqlite3_finalize(stmt);
    return Fail(std::move(err));
  }
  return Stmt(db_, stmt);
}

Result<int64_t> Conn::QueryInt(std::string_view sql) {
  auto stmt = Prepare(sql);
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  // With no row the result is 0, not an error.
  return *row ? stmt->Int(0) : 0;
}

int64_t Conn::Changes() const { return db_ != nullptr ? sqlite3_changes64(db_) : 0; }

Result<void> Conn::Close() {
  if (db_ == nullptr) return {};
  // db_ is cleared first, so a second Close and the destructor do nothing.
  sqlite3* db = std::exchange(db_, nullptr);
  int rc = sqlite3_close(db);
  if (rc != SQLITE_OK) {
    Error err = SqliteError(db, rc);
    // Statements still open: let SQLite finish the close when they go.
    sqlite3_close_v2(db);
    return Fail(std::move(err));
  }
  return {};
}

// ---- Tx ----

Result<Tx> Tx::Begin(Conn& conn) {
  // IMMEDIATE takes the write lock at BEGIN rather than at the first write.
  if (auto r = conn.Exec("BEGIN IMMEDIATE"); !r) return Fail(r.error());
  return Tx(&conn);
}

Result<void> Tx::Commit() {
  if (conn_ == nullptr) return Fail(Error("sql: transaction has already been committed or rolled back"));
  auto r = conn_->Exec("COMMIT");
  if (!r) {
    // A failed COMMIT is rolled back and leaves the Tx spent.
    Rollback();
    return r;
  }
  conn_ = nullptr;
  return {};
}

void Tx::Rollback() {
  if (conn_ == nullptr) return;
  Conn* c = std::exchange(conn_, nullptr);
  // ROLLBACK is sent only while a transaction is still open, since SQLite may already have rolled
  // it back after an error.
  if (sqlite3_get_autocommit(c->get()) == 0) (void)c->Exec("ROLLBACK");
}

}  // namespace mt::db
