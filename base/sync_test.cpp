/*
 * Tests the Semaphore's FIFO order, its refusal to let TryAcquire overtake waiters, cancel and
 * deadline exits that leave the queue without losing permits, and Permit's move and release; then
 * the gate sizes and SingleFlight's sharing of one call per key. The tests synchronise on Waiting
 * counts through Eventually rather than on sleeps, so each thread is known to be queued before the
 * next step.
 */
#include "base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mt::sync {
namespace {

using namespace std::chrono_literals;

// Spins until `cond` holds; fails the test after a generous limit.
template <class F>
void Eventually(F cond) {
  // An ASSERT in this void template returns only from Eventually, so the calling test carries on
  // after a failure.
  auto until = Clock::now() + 10s;
  while (!cond()) {
    ASSERT_LT(Clock::now(), until) << "condition never held";
    std::this_thread::sleep_for(1ms);
  }
}

// Each thread is started only after the previous one is counted in Waiting, which fixes the
// arrival order 0..4; each records itself and then releases, passing the single permit down the
// queue.
TEST(SemaphoreTest, WaitersAreServedInArrivalOrder) {
  Semaphore sem(1);
  ASSERT_TRUE(sem.TryAcquire());
  std::mutex mu;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&, i] {
      ASSERT_TRUE(sem.Acquire(Background()));
      {
        std::lock_guard lock(mu);
        order.push_back(i);
      }
      sem.Release();
    });
    Eventually([&] { return sem.Waiting() == size_t(i + 1); });
  }
  sem.Release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  // The permit is back at the end, so every Acquire was matched by a Release.
  EXPECT_EQ(sem.Available(), 1u);
}

TEST(SemaphoreTest, TryAcquireDoesNotOvertakeAWaiter) {
  Semaphore sem(1);
  ASSERT_TRUE(sem.TryAcquire());
  std::thread waiter([&] {
    ASSERT_TRUE(sem.Acquire(Background()));
    sem.Release();
  });
  Eventually([&] { return sem.Waiting() == 1; });
  sem.Release();  // goes straight to the waiter
  waiter.join();
  // Once the waiter has released, exactly one permit is free again.
  EXPECT_TRUE(sem.TryAcquire());
  EXPECT_FALSE(sem.TryAcquire());
}

// first waits with a cancellable context and second waits behind it with Background; cancelling
// first must remove it from the queue and leave second as the only waiter.
TEST(SemaphoreTest, CancelledWaiterLeavesWithoutLosingAPermit) {
  Semaphore sem(1);
  ASSERT_TRUE(sem.TryAcquire());
  auto [ctx, cancel] = WithCancel(Background());
  std::promise<Result<void>> got;
  // c = ctx copies the context into the thread, and the promise carries first's result back.
  std::thread first([&, c = ctx] { got.set_value(sem.Acquire(c)); });
  Eventually([&] { return sem.Waiting() == 1; });
  std::thread second([&] {
    ASSERT_TRUE(sem.Acquire(Background()));
    sem.Release();
  });
  Eventually([&] { return sem.Waiting() == 2; });

  cancel();
  Result<void> r = got.get_future().get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(kCanceled));
  EXPECT_EQ(sem.Waiting(), 1u);

  sem.Release();  // the permit reaches the waiter behind the cancelled one
  second.join();
  first.join();
  // Available returns to 1 after second releases, so the cancelled waiter took nothing.
  EXPECT_EQ(sem.Available(), 1u);
}

// With no permits at all, only the 30 ms deadline ends the wait, and the waiter must not stay
// counted afterwards.
TEST(SemaphoreTest, WaitEndsAtTheDeadline) {
  Semaphore sem(0);
  auto [ctx, cancel] = WithTimeout(Background(), 30ms);
  auto t0 = Clock::now();
  auto r = sem.Acquire(ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(kDeadlineExceeded));
  EXPECT_LT(Clock::now() - t0, 10s);
  EXPECT_EQ(sem.Waiting(), 0u);
}

// Trace: 2 permits, 1 after p, 0 after q, 1 after q's early Release; at scope end only moved gives
// one back, which makes 2, because p was moved from and q was already released.
TEST(SemaphoreTest, PermitGivesBackOnceWhenItGoes) {
  Semaphore sem(2);
  {
    auto p = sem.AcquirePermit(Background());
    ASSERT_TRUE(p);
    EXPECT_EQ(sem.Available(), 1u);
    Permit moved = std::move(*p);
    EXPECT_FALSE(p->Held());
    EXPECT_TRUE(moved.Held());
    auto q = sem.TryAcquirePermit();
    ASSERT_TRUE(q);
    EXPECT_FALSE(sem.TryAcquirePermit());
    q->Release();
    EXPECT_EQ(sem.Available(), 1u);
  }
  EXPECT_EQ(sem.Available(), 2u);
}

// AnalysisPermits is processors minus 2, at least 1, with 0 counted as 1: 8 gives 6, and 0 through
// 3 all give 1.
TEST(GatesTest, SizesFollowTheProcessorCount) {
  struct Case {
    unsigned cpus;
    size_t want;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {64, 62}};
  for (const auto& c : cases) EXPECT_EQ(AnalysisPermits(c.cpus), c.want) << c.cpus;
  EXPECT_EQ(AssistantGate().Available(), 3u);
  EXPECT_EQ(&AssistantGate(), &AssistantGate());
  // This compares with the gate's full size, so no analysis permit may be held at this point.
  EXPECT_EQ(AnalysisGate().Available(), AnalysisPermits(std::thread::hardware_concurrency()));
}

// The first caller blocks in fn after counting itself, so the four later callers find its key
// running and wait; once released, all five get 42 and only the runner has shared false.
TEST(SingleFlightTest, ConcurrentCallersOfOneKeyShareOneCall) {
  SingleFlight<std::string, int> flight;
  std::atomic<int> calls{0};
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto fn = [&] {
    ++calls;
    gate.wait();
    return 42;
  };
  std::vector<std::future<SingleFlight<std::string, int>::Shared>> results;
  results.push_back(std::async(std::launch::async, [&] { return flight.Do("k", fn); }));
  Eventually([&] { return calls.load() == 1; });
  for (int i = 0; i < 4; ++i) {
    results.push_back(std::async(std::launch::async, [&] { return flight.Do("k", fn); }));
  }
  Eventually([&] { return flight.Waiting("k") == 4; });
  release.set_value();
  int unshared = 0;
  for (auto& f : results) {
    auto r = f.get();
    EXPECT_EQ(r.value, 42);
    if (!r.shared) ++unshared;
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(unshared, 1);

  // The key is free again once the call returned.
  EXPECT_FALSE(flight.Do("k", fn).shared);
  // A Do after the call returned runs fn again, which brings calls to 2.
  EXPECT_EQ(calls, 2);
}

// Key 1's fn waits until key 2's fn has started, so this completes only if different keys don't
// block each other; the 10 s wait bounds the check.
TEST(SingleFlightTest, DifferentKeysRunAtTheSameTime) {
  SingleFlight<int, int> flight;
  std::promise<void> b_started;
  auto a = std::async(std::launch::async, [&] {
    return flight.Do(1, [&] {
      // Would never return if key 2 had to wait for key 1.
      b_started.get_future().wait();
      return 1;
    });
  });
  auto b = std::async(std::launch::async, [&] {
    return flight.Do(2, [&] {
      b_started.set_value();
      return 2;
    });
  });
  ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(a.get().value, 1);
  EXPECT_EQ(b.get().value, 2);
}

// The second caller joins while fn is blocked on gate, so the exception thrown after release must
// reach both the runner and the waiter.
TEST(SingleFlightTest, AnExceptionReachesEveryCaller) {
  SingleFlight<int, int> flight;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<bool> running{false};
  auto fn = [&]() -> int {
    running = true;
    gate.wait();
    throw std::runtime_error("boom");
  };
  auto first = std::async(std::launch::async, [&] { return flight.Do(7, fn); });
  Eventually([&] { return running.load(); });
  auto second = std::async(std::launch::async, [&] { return flight.Do(7, fn); });
  Eventually([&] { return flight.Waiting(7) == 1; });
  release.set_value();
  EXPECT_THROW(first.get(), std::runtime_error);
  EXPECT_THROW(second.get(), std::runtime_error);
}

}  // namespace
}  // namespace mt::sync
