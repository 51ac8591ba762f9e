/*
 * Checks RWMutex's two rules: which try-locks succeed while a shared or exclusive hold exists, and
 * that a queued writer holds back new readers.
 */
#include "base/rwmutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace mt {
namespace {

TEST(RWMutex, ExclusionTable) {
  struct Case {
    const char* held;  // "none", "shared", "exclusive"
    bool shared_ok, exclusive_ok;
  };
  const Case cases[] = {
      {"none", true, true},
      {"shared", true, false},
      {"exclusive", false, false},
  };
  for (const auto& c : cases) {
    RWMutex mu;
    std::string held = c.held;
    if (held == "shared") mu.lock_shared();
    if (held == "exclusive") mu.lock();
    bool shared_ok = false, exclusive_ok = false;
    // The tries run on another thread, so each answer reflects contention from the holder rather
    // than the same thread locking again.
    std::thread([&] {
      shared_ok = mu.try_lock_shared();
      if (shared_ok) mu.unlock_shared();
      exclusive_ok = mu.try_lock();
      if (exclusive_ok) mu.unlock();
    }).join();
    EXPECT_EQ(shared_ok, c.shared_ok) << c.held;
    EXPECT_EQ(exclusive_ok, c.exclusive_ok) << c.held;
    if (held == "shared") mu.unlock_shared();
    if (held == "exclusive") mu.unlock();
  }
}

TEST(RWMutex, AWaitingWriterHoldsBackNewReaders) {
  RWMutex mu;
  mu.lock_shared();
  std::atomic<bool> writer_done{false};
  std::thread writer([&] {
    std::unique_lock lock(mu);
    writer_done = true;
  });
  // Once the writer queues, a new reader must not overtake it; with a
  // reader-preferring lock every try below would succeed.
  bool refused = false;
  // Up to 400 tries, 5 ms apart, give the writer about 2 s to queue, and the first refused try
  // ends the loop.
  for (int i = 0; i < 400 && !refused; ++i) {
    std::thread([&] {
      if (mu.try_lock_shared()) {
        mu.unlock_shared();
      } else {
        refused = true;
      }
    }).join();
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);
  // The writer can't have run yet, because the main thread still holds its shared lock.
  EXPECT_FALSE(writer_done);
  mu.unlock_shared();
  writer.join();
  EXPECT_TRUE(writer_done);
}

}  // namespace
}  // namespace mt
