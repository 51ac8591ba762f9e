// A bounded pool of SQLite connections with exclusive checkout: a Lease
// holds one connection for one caller until it goes out of scope. When every
// connection is out, Checkout waits for one to come back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/errors.h"
#include "services/db/sqlite.h"

namespace mt::db {

class Pool;

class Lease {
 public:
  Lease() = default;
  Lease(Lease&& o) noexcept : pool_(std::exchange(o.pool_, nullptr)), conn_(std::move(o.conn_)) {}
  Lease& operator=(Lease&& o) noexcept;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { Release(); }

  Conn& operator*() const { return *conn_; }
  Conn* operator->() const { return conn_.get(); }
  // Gives the connection back early.
  void Release();

 private:
  friend class Pool;
  Lease(Pool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
  Pool* pool_ = nullptr;
  std::unique_ptr<Conn> conn_;
};

class Pool {
 public:
  // `open` makes one ready connection (pragmas run); it is called lazily,
  // at most `max_open` connections exist at once.
  using Opener = std::function<Result<Conn>()>;
  Pool(Opener open, size_t max_open) : open_(std::move(open)), max_open_(max_open < 1 ? 1 : max_open) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { (void)Close(); }

  // An idle connection, a new one while under the limit, or the next one
  // given back. kClosed once the pool is closed; the opener's error as is.
  Result<Lease> Checkout();
  // Refuses new checkouts, waits for every lease to come back, and closes
  // all connections; returns the first close error. Idempotent: later calls
  // succeed and do nothing. Never call it while holding a lease of the pool.
  Result<void> Close();
  size_t MaxOpen() const { return max_open_; }

 private:
  friend class Lease;
  void GiveBack(std::unique_ptr<Conn> conn);

  Opener open_;
  const size_t max_open_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> idle_;
  size_t open_count_ = 0;  // idle + leased + being opened
  bool closed_ = false;
};

}  // namespace mt::db
