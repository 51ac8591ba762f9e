#include "services/db/db.h"

#include <sched.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "base/log.h"
#include "base/textfmt.h"
#include "services/db/migrations.h"

namespace mt::db {
namespace {

// NOMUTEX leaves a connection without SQLite's own locking, so each connection must be used by one
// thread at a time, as the pool's leases arrange.
constexpr int kWritableFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

// The writer's settings, in this order; the read pool adds query_only.
constexpr const char* kWriterPragmas[] = {
    "PRAGMA journal_mode = WAL",      "PRAGMA synchronous = NORMAL",  "PRAGMA busy_timeout = 5000",
    "PRAGMA foreign_keys = ON",       "PRAGMA recursive_triggers = ON", "PRAGMA cache_size = -16000",
    "PRAGMA temp_store = MEMORY",     "PRAGMA mmap_size = 268435456",
};
constexpr const char* kReadOnlyPragmas[] = {
    "PRAGMA busy_timeout = 5000", "PRAGMA query_only = true", "PRAGMA cache_size = -16000",
    "PRAGMA temp_store = MEMORY", "PRAGMA mmap_size = 268435456",
};

Result<Conn> OpenWith(const std::string& path, int flags, std::span<const char* const> pragmas,
                      bool query_only) {
  auto conn = Conn::Open(path, flags);
  if (!conn) return conn;
  for (const char* p : pragmas) {
    if (auto r = conn->Exec(p); !r) return Fail(r.error());
  }
  if (query_only) {
    if (auto r = conn->Exec("PRAGMA query_only = true"); !r) return Fail(r.error());
  }
  return conn;
}

size_t ReadPoolSize() {
  cpu_set_t set;
  size_t n = 0;
  // Counts the CPUs this process may run on, else the hardware thread count, with a floor of 4: 2
  // CPUs give 4 connections and 16 give 16.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) n = static_cast<size_t>(CPU_COUNT(&set));
  if (n == 0) n = std::thread::hardware_concurrency();
  return n < 4 ? 4 : n;
}

}  // namespace

Result<std::unique_ptr<DB>> Open(const std::string& path) {
  std::unique_ptr<DB> db(new DB());
  db->path_ = path;
  db->sql_ = std::make_unique<Pool>([path] { return OpenWith(path, kWritableFlags, kWriterPragmas, false); }, 1);

  // Migration runs before the read pool is made, so no reader sees the schema mid-upgrade.
  if (auto r = db->migrate(); !r) {
    (void)db->sql_->Close();
    return Fail(Errorf("migrate: %w", r.error()));
  }

  db->open_reader_ = [path] { return OpenWith(path, kWritableFlags, kWriterPragmas, true); };
  db->ro_ = std::make_unique<Pool>(db->open_reader_, ReadPoolSize());
  // The data-version connection also proves the read side opens.
  auto dv = db->open_reader_();
  if (!dv) {
    (void)db->ro_->Close();
    (void)db->sql_->Close();
    return Fail(Errorf("open sqlite (ro): %w", dv.error()));
  }
  db->dv_conn_ = std::move(*dv);
  DB* raw = db.get();
  // rcache_ belongs to the DB, so the raw pointer in the lambda never outlives the object it
  // points to.
  db->rcache_ = std::make_unique<ResultCache>([raw] { return raw->currentDataVersion(); });
  return db;
}

Result<std::unique_ptr<DB>> OpenReadOnly(const std::string& path) {
  struct stat st;
  // The file is checked first because a read-only open does not create it; the error then names
  // the missing index.
  if (::stat(path.c_str(), &st) != 0) {
    return Fail(Errorf("no MarrowTide index at %s: %w", path, PathError("stat", path, errno)));
  }
  std::unique_ptr<DB> db(new DB());
  db->path_ = path;
  db->ro_handle_ = true;
  db->open_reader_ = [path] { return OpenWith(path, kReadOnlyFlags, kReadOnlyPragmas, false); };
  db->ro_ = std::make_unique<Pool>(db->open_reader_, ReadPoolSize());

  int64_t level = 0;
  {
    auto lease = db->ro_->Checkout();
    Result<int64_t> v = lease ? (*lease)->QueryInt("PRAGMA user_version") : Result<int64_t>(Fail(lease.error()));
    if (!v) {
      // The lease goes back to the pool before Close, which waits for connections in use.
      lease = Lease();
      (void)db->ro_->Close();
      return Fail(Errorf("reading schema version from %s: %w", path, v.error()));
    }
    level = *v;
  }
  // Any level but this build's, older or newer, is refused.
  if (level != kSchemaVersion) {
    (void)db->ro_->Close();
    return Fail(Errorf("index at %s is schema v%d, this build expects v%d; open MarrowTide once to migrate it",
                       path, level, kSchemaVersion));
  }
  auto dv = db->open_reader_();
  if (!dv) {
    (void)db->ro_->Close();
    return Fail(Errorf("open sqlite (ro): %w", dv.error()));
  }
  db->dv_conn_ = std::move(*dv);
  DB* raw = db.get();
  db->rcache_ = std::make_unique<ResultCache>([raw] { return raw->currentDataVersion(); });
  return db;
}

DB::~DB() { (void)Close(); }

Result<void> DB::migrate() {
  auto lease = sql_->Checkout();
  if (!lease) return Fail(Errorf("read user_version: %w", lease.error()));
  Conn& c = **lease;
  auto level = c.QueryInt("PRAGMA user_version");
  if (!level) return Fail(Errorf("read user_version: %w", level.error()));
  auto scripts = Migrations();
  int64_t l = *level;
  if (l > static_cast<int64_t>(scripts.size())) {
    // An older build opening a newer file: it goes on, but say so.
    log::Printf("[db] %s is at schema v%d, newer than this build's v%d; opening it without migration", path_, l,
                static_cast<int64_t>(scripts.size()));
  }
  // Each script runs in its own transaction with its user_version bump, so a failure leaves every
  // earlier step committed; scripts[l] is migration l+1. For example, from level 3 with 5 scripts,
  // scripts[3] and scripts[4] bring the file to 5.
  while (l < static_cast<int64_t>(scripts.size())) {
    auto tx = Tx::Begin(c);
    if (!tx) return Fail(tx.error());
    const int64_t next = l + 1;
    if (auto r = c.Exec(scripts[static_cast<size_t>(l)]); !r) {
      return Fail(Errorf("apply migration %d: %w", next, r.error()));
    }
    if (auto r = c.Exec(Sprintf("PRAGMA user_version = %d", next)); !r) {
      return Fail(Errorf("set user_version %d: %w", next, r.error()));
    }
    if (auto r = tx->Commit(); !r) return Fail(r.error());
    l = next;
  }
  return {};
}

Result<void> DB::Close() {
  std::lock_guard lock(close_mu_);
  // closed_ is set under close_mu_ before teardown, so a second call returns success at once.
  if (closed_) return {};
  closed_ = true;
  if (ro_) (void)ro_->Close();
  {
    std::lock_guard dv(dv_mu_);
    (void)dv_conn_.Close();
  }
  if (!sql_) return {};
  if (auto lease = sql_->Checkout()) {
    (void)(*lease)->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  return sql_->Close();
}

Result<Lease> DB::writer() { return writerPool().Checkout(); }

Result<Lease> DB::reader() { return ro_ ? ro_->Checkout() : sql_->Checkout(); }

void DB::CheckpointPassive() {
  auto lease = writer();
  Result<void> r = lease ? (*lease)->Exec("PRAGMA wal_checkpoint(PASSIVE)") : Result<void>(Fail(lease.error()));
  if (!r) log::Debugf("[db] wal_checkpoint(PASSIVE) failed: %v", r.error());
}

void DB::Optimize() {
  auto lease = writer();
  Result<void> r = lease ? (*lease)->Exec("PRAGMA optimize") : Result<void>(Fail(lease.error()));
  if (!r) log::Debugf("[db] PRAGMA optimize failed: %v", r.error());
}

int64_t DB::currentDataVersion() {
  std::lock_guard lock(dv_mu_);
  // A closed connection or a failed query gives 0.
  if (!dv_conn_.IsOpen()) return 0;
  auto v = dv_conn_.QueryInt("PRAGMA data_version");
  return v ? *v : 0;
}

bool Checkpointer::Due(Clock::time_point now) {
  // The first call returns false and starts the clock; later calls return true once 30 seconds
  // have passed since the last true or the start. For example, calls at 0, 10, 31, 40 and 61 s
  // give false, false, true, false, true.
  if (started_ && now - last_ < std::chrono::seconds(30)) return false;
  bool due = started_;
  started_ = true;
  last_ = now;
  return due;
}

}  // namespace mt::db
