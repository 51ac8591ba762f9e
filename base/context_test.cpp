/*
 * Exercises contexts only through their public calls. It covers cancellation that spreads down a
 * chain but never up, and deadlines that take the earliest of the chain and end descendants
 * lazily. It also covers OnCancel firing once or at once, a dropped registration that waits for
 * its running callback, and SleepFor. The last test cancels many children derived concurrently
 * from one parent.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace mt {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, BackgroundNeverEnds) {
  Context bg = Background();
  EXPECT_FALSE(bg.Err());
  EXPECT_FALSE(bg.Deadline());
  bool fired = false;
  // Background has no state, so OnCancel returns an empty registration and never keeps the
  // callback.
  auto reg = bg.OnCancel([&] { fired = true; });
  EXPECT_FALSE(fired);
}

TEST(ContextTest, CancelReachesDescendantsOnly) {
  auto [parent, cancel_parent] = WithCancel(Background());
  auto [child, cancel_child] = WithCancel(parent);
  auto [grandchild, cancel_grandchild] = WithCancel(child);
  auto [sibling, cancel_sibling] = WithCancel(parent);

  // Cancelling the middle node ends it and its grandchild, while its parent and sibling keep
  // running.
  cancel_child();
  ASSERT_TRUE(child.Err());
  EXPECT_TRUE(child.Err()->Is(kCanceled));
  EXPECT_EQ(child.Err()->Message(), "context canceled");
  EXPECT_TRUE(grandchild.Err());
  EXPECT_FALSE(parent.Err());
  EXPECT_FALSE(sibling.Err());

  cancel_parent();
  EXPECT_TRUE(sibling.Err());
  cancel_parent();  // a second call changes nothing
  EXPECT_TRUE(parent.Err()->Is(kCanceled));
}

// The child's registration on an already-ended parent runs at once, so the child starts ended with
// the parent's kCanceled.
TEST(ContextTest, ChildOfAnEndedParentStartsEnded) {
  auto [parent, cancel] = WithCancel(Background());
  cancel();
  auto [child, cancel_child] = WithCancel(parent);
  ASSERT_TRUE(child.Err());
  EXPECT_TRUE(child.Err()->Is(kCanceled));
}

TEST(ContextTest, DeadlineIsTheEarliestOfTheChain) {
  auto [parent, c1] = WithTimeout(Background(), 1h);
  auto [later, c2] = WithTimeout(parent, 2h);
  // The 1 min child ends before the parent's 1 h, while the 2 h child keeps the parent's earlier
  // deadline.
  auto [sooner, c3] = WithTimeout(parent, 1min);
  ASSERT_TRUE(parent.Deadline());
  EXPECT_EQ(later.Deadline(), parent.Deadline());
  EXPECT_LT(*sooner.Deadline(), *parent.Deadline());
  auto [plain, c4] = WithCancel(sooner);
  EXPECT_EQ(plain.Deadline(), sooner.Deadline());
}

TEST(ContextTest, PassedDeadlineEndsTheContextAndItsChildren) {
  auto [ctx, cancel] = WithTimeout(Background(), 20ms);
  auto [child, cancel_child] = WithCancel(ctx);
  EXPECT_FALSE(ctx.Err());
  // No timer runs: both contexts show as ended only because Err() compares the deadline, inherited
  // by the child, with the clock.
  std::this_thread::sleep_for(40ms);
  ASSERT_TRUE(ctx.Err());
  EXPECT_TRUE(ctx.Err()->Is(kDeadlineExceeded));
  EXPECT_EQ(ctx.Err()->Message(), "context deadline exceeded");
  ASSERT_TRUE(child.Err());
  EXPECT_TRUE(child.Err()->Is(kDeadlineExceeded));
  // Cancelling afterwards keeps the first reason.
  cancel();
  EXPECT_TRUE(ctx.Err()->Is(kDeadlineExceeded));
}

TEST(ContextTest, OnCancelFiresOnceForAnAncestorsCancel) {
  auto [parent, cancel] = WithCancel(Background());
  auto [child, cancel_child] = WithCancel(parent);
  int fired = 0;
  auto reg = child.OnCancel([&] { ++fired; });
  // The parent's cancel ends the child and runs the callback. The child's own cancel then finds
  // the reason already set and returns early, so the count stays at 1.
  cancel();
  cancel_child();
  EXPECT_EQ(fired, 1);
}

TEST(ContextTest, OnCancelOnAnEndedContextRunsAtOnce) {
  auto [ctx, cancel] = WithCancel(Background());
  cancel();
  bool fired = false;
  auto reg = ctx.OnCancel([&] { fired = true; });
  EXPECT_TRUE(fired);
}

TEST(ContextTest, DroppedRegistrationDoesNotFire) {
  auto [ctx, cancel] = WithCancel(Background());
  bool fired = false;
  {
    auto reg = ctx.OnCancel([&] { fired = true; });
  }
  cancel();
  EXPECT_FALSE(fired);
}

TEST(ContextTest, DroppingARegistrationWaitsForItsRunningCallback) {
  auto [ctx, cancel] = WithCancel(Background());
  std::promise<void> started;
  std::atomic<bool> finished{false};
  auto reg = ctx.OnCancel([&] {
    started.set_value();
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  std::thread canceller([cancel = cancel] { cancel(); });
  started.get_future().wait();
  // The canceller has already taken the callback out of the map, so Reset finds no entry and waits
  // until firing clears.
  reg.Reset();  // must not return while the callback still runs
  EXPECT_TRUE(finished);
  canceller.join();
}

TEST(ContextTest, SleepForRunsFullOrEndsWithTheContext) {
  auto t0 = Clock::now();
  // Background has no deadline and is never cancelled, so only the clock ends this wait.
  EXPECT_TRUE(SleepFor(Background(), 20ms));
  EXPECT_GE(Clock::now() - t0, 20ms);

  auto [ctx, cancel] = WithCancel(Background());
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(30ms);
    cancel();
  });
  t0 = Clock::now();
  // The cancel wakes the wait through SleepFor's OnCancel callback long before the hour passes.
  EXPECT_FALSE(SleepFor(ctx, 1h));
  EXPECT_LT(Clock::now() - t0, 10s);
  canceller.join();

  auto [short_ctx, c2] = WithTimeout(Background(), 30ms);
  t0 = Clock::now();
  // wait_until stops at the 30 ms deadline, and Err() then reports it, so the full hour is not
  // slept.
  EXPECT_FALSE(SleepFor(short_ctx, 1h));
  EXPECT_LT(Clock::now() - t0, 10s);
}

// Fifty rounds vary the interleaving. A child derived after the cancel starts ended and runs its
// callback at once, so each of the four threads counts exactly one firing either way.
TEST(ContextTest, ConcurrentCancelsAndRegistrationsAreSafe) {
  for (int round = 0; round < 50; ++round) {
    auto [parent, cancel] = WithCancel(Background());
    std::atomic<int> fired{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, p = parent] {
        auto [child, cancel_child] = WithCancel(p);
        auto reg = child.OnCancel([&] { ++fired; });
        while (!child.Err()) std::this_thread::yield();
      });
    }
    cancel();
    for (auto& t : threads) t.join();
    EXPECT_EQ(fired, 4);
  }
}

}  // namespace
}  // namespace mt
