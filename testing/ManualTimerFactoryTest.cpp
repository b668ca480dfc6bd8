/*
 * Tests ManualTimerFactory on its own. Through ManualTraits it also runs the shared
 * TimerPoolContract typed suite against the factory paired with ManualThreadPool. Two more tests
 * cover ManualThreadPool and the scoped installers.
 */
#include "testing/ManualTimerFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/ManualThreadPool.h"
#include "testing/TimerPoolContract.h"

namespace TestSupport {
namespace {

// The adapter the contract suite drives: time passes only through Advance, and pool work queued by
// callbacks runs only in RunAll.
struct ManualTraits {
  std::shared_ptr<ManualThreadPool> pool = std::make_shared<ManualThreadPool>();
  std::shared_ptr<ManualTimerFactory> timers = std::make_shared<ManualTimerFactory>();

  std::shared_ptr<Platform::IThreadPool> Pool() { return pool; }
  std::shared_ptr<Platform::ITimerFactory> Timers() { return timers; }
  // Checks done after a 0 ms step, then after each further 1 ms step. With virtualLimit 3 it gives
  // up after 3 virtual ms, having checked four times.
  bool RunUntil(const std::function<bool()>& done, int64_t virtualLimit) {
    for (int64_t passed = 0;; ++passed) {
      timers->Advance(passed == 0 ? 0 : 1);
      pool->RunAll();
      if (done()) return true;
      if (passed >= virtualLimit) return false;
    }
  }
  void Pass(int64_t milliseconds) {
    timers->Advance(milliseconds);
    pool->RunAll();
  }
  void HoldCallbacks() { timers->HoldCallbacks(); }
  void ReleaseCallbacks() { timers->ReleaseCallbacks(); }
  void InCallbackHold() {}
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Manual, TimerPoolContract, ::testing::Types<ManualTraits>);

namespace {

// The timers are p (due 10, period 10), o (one-shot due 25) and t (one-shot due 20). p and t both
// fall at 20, and p runs first because it was made first. The used one-shots stay listed, stopped,
// until they are disposed.
TEST(ManualTimerFactoryTest, AdvanceRunsDueCallbacksInDueOrderOncePerPeriod) {
  ManualTimerFactory timers;
  std::vector<std::string> log;
  auto record = [&](std::string name) { return [&log, &timers, name] { log.push_back(name + "@" + std::to_string(timers.Now())); }; };
  auto periodic = timers.CreateTimer(record("p"), 10, 10);
  auto once = timers.CreateTimer(record("o"), 25, 0);
  auto tie = timers.CreateTimer(record("t"), 20, Platform::ITimer::Infinite);
  timers.Advance(35);
  EXPECT_EQ(log, (std::vector<std::string>{"p@10", "p@20", "t@20", "o@25", "p@30"}));
  EXPECT_EQ(timers.Now(), 35);
  const auto live = timers.Timers();
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0].dueAt, 40);
  EXPECT_EQ(live[0].period, 10);
  EXPECT_FALSE(live[1].dueAt.has_value());
  once->Dispose();
  EXPECT_EQ(timers.Timers().size(), 2u);
}

// The parent runs at 10, makes a child due at 15 and moves itself to 110. That replaces its period
// of 3, so nothing else runs by 20.
TEST(ManualTimerFactoryTest, TimersMadeOrChangedByACallbackCountFromItsTime) {
  ManualTimerFactory timers;
  std::vector<int64_t> childRuns;
  std::shared_ptr<Platform::ITimer> child;
  std::shared_ptr<Platform::ITimer> parent;
  parent = timers.CreateTimer(
      [&] {
        child = timers.CreateTimer([&] { childRuns.push_back(timers.Now()); }, 5, Platform::ITimer::Infinite);
        parent->Change(100, Platform::ITimer::Infinite);
      },
      10, 3);
  timers.Advance(20);
  EXPECT_EQ(childRuns, std::vector<int64_t>{15});
  ASSERT_EQ(timers.Timers().size(), 2u);
  EXPECT_EQ(timers.Timers()[0].dueAt, 110);
}

// The timer is due at 0 with period 5, so Advance(5) runs it at 0 and at 5, leaving two runs held.
// Dispose(handle) therefore returns true, and the handle waits for ReleaseCallbacks.
TEST(ManualTimerFactoryTest, HeldCallbacksStayInFlightUntilReleased) {
  ManualTimerFactory timers;
  int runs = 0;
  auto timer = timers.CreateTimer([&] { ++runs; }, 0, 5);
  timers.HoldCallbacks();
  timers.Advance(5);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(timers.InFlight(), 2u);
  auto handle = std::make_shared<Platform::ManualResetEvent>();
  EXPECT_TRUE(timer->Dispose(handle));
  timers.Advance(20);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(handle->IsSet());
  timers.ReleaseCallbacks();
  EXPECT_TRUE(handle->IsSet());
  EXPECT_EQ(timers.InFlight(), 0u);
}

// RunNext runs item 1, which queues item 3 behind item 2; RunAll then runs 2 and 3 and reports 2.
TEST(ManualThreadPoolTest, RunAllIncludesItemsQueuedMeanwhile) {
  ManualThreadPool pool;
  std::vector<int> order;
  pool.QueueUserWorkItem([&] {
    order.push_back(1);
    pool.QueueUserWorkItem([&] { order.push_back(3); });
  });
  pool.QueueUserWorkItem([&] { order.push_back(2); });
  EXPECT_EQ(pool.Pending(), 2u);
  EXPECT_TRUE(pool.RunNext());
  EXPECT_EQ(pool.RunAll(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(pool.RunNext());
}

// After the scope the shared defaults are current again, which holds only if they were current
// before it.
TEST(ManualThreadPoolTest, ScopedInstallersReplaceTheCurrentOnesForTheirScope) {
  auto pool = std::make_shared<ManualThreadPool>();
  auto timers = std::make_shared<ManualTimerFactory>();
  {
    ScopedThreadPool installedPool(pool);
    ScopedTimerFactory installedTimers(timers);
    EXPECT_EQ(Platform::IThreadPool::Current(), pool);
    EXPECT_EQ(Platform::ITimerFactory::Current(), timers);
  }
  EXPECT_EQ(Platform::IThreadPool::Current(), Platform::ThreadPool::Shared());
  EXPECT_EQ(Platform::ITimerFactory::Current(), Platform::TimerFactory::Shared());
}

}  // namespace
}  // namespace TestSupport
