/*
 * Exercises the real shared ThreadPool and its neighbours with real threads and wall-clock time.
 * RealTraits plugs ThreadPool::Shared and TimerFactory::Shared into the TimerPoolContract typed
 * suite, turning its time steps into real sleeps and polling. The tests below check that items
 * queued concurrently each run exactly once, that a starving pool grows, how AsyncLocal values
 * reach queued items and new threads, that managed thread ids are distinct and stable, and how
 * ManualResetEvent waits. Every wait is bounded by kGenerousWait so a lost item fails the test
 * instead of hanging it.
 */
#include "platform/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "platform/AsyncLocal.h"
#include "platform/ManualResetEvent.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "testing/TimerPoolContract.h"

namespace TestSupport {
namespace {

// 30 seconds, in milliseconds: long enough for a loaded machine, short enough that a hang ends in
// a failure.
constexpr int64_t kGenerousWait = 30000;

struct RealTraits {
  // Constructed with true, so callbacks pass until HoldCallbacks resets it.
  std::shared_ptr<Platform::ManualResetEvent> gate = std::make_shared<Platform::ManualResetEvent>(true);

  std::shared_ptr<Platform::IThreadPool> Pool() { return Platform::ThreadPool::Shared(); }
  std::shared_ptr<Platform::ITimerFactory> Timers() { return Platform::TimerFactory::Shared(); }
  // The second argument is ignored: the real clock is polled every millisecond until `done` holds
  // or kGenerousWait has passed.
  bool RunUntil(const std::function<bool()>& done, int64_t) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousWait);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Pass(int64_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
  void HoldCallbacks() { gate->Reset(); }
  void ReleaseCallbacks() { gate->Set(); }
  // Waits up to twice kGenerousWait, 60 seconds, for ReleaseCallbacks.
  void InCallbackHold() { gate->WaitOne(2 * kGenerousWait); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Real, TimerPoolContract, ::testing::Types<RealTraits>);

namespace {

TEST(ThreadPoolConcurrencyTest, ItemsQueuedFromManyThreadsAllRunOnce) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  auto pool = Platform::ThreadPool::Shared();
  // 8 × 500 = 4000 slots, one per item at index t * 500 + i, so a lost or doubled item shows as a
  // count other than 1.
  std::vector<std::atomic<int>> runs(kThreads * kPerThread);
  std::atomic<int> done{0};
  auto finished = std::make_shared<Platform::ManualResetEvent>();
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        pool->QueueUserWorkItem([&, index = t * kPerThread + i, finished] {
          runs[index].fetch_add(1);
          // Only the item that brings the total to 4000 sets the event, whichever worker runs it.
          if (done.fetch_add(1) + 1 == kThreads * kPerThread) finished->Set();
        });
      }
    });
  }
  for (auto& producer : producers) producer.join();
  ASSERT_TRUE(finished->WaitOne(kGenerousWait));
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
}

TEST(ThreadPoolConcurrencyTest, ItemsWaitingForLaterItemsMakeThePoolGrow) {
  Platform::ThreadPool::Options options;
  options.minWorkers = 2;
  options.starvationDelay = std::chrono::milliseconds(20);
  Platform::ThreadPool pool(options);
  constexpr int kWaiters = 6;  // more than the workers there are at first
  auto release = std::make_shared<Platform::ManualResetEvent>();
  auto allDone = std::make_shared<Platform::ManualResetEvent>();
  auto finished = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kWaiters; ++i) {
    pool.QueueUserWorkItem([release, allDone, finished] {
      release->WaitOne(kGenerousWait);
      if (finished->fetch_add(1) + 1 == kWaiters) allDone->Set();
    });
  }
  // The first two waiters block both workers; each 20 ms in which nothing is taken the monitor
  // adds a worker, so a seventh worker must start before this release item runs.
  pool.QueueUserWorkItem([release] { release->Set(); });
  ASSERT_TRUE(allDone->WaitOne(kGenerousWait));
  // Two workers alone could never reach the release item, so finishing at all means the pool grew.
  EXPECT_GT(pool.Workers(), 2);
}

TEST(ThreadPoolConcurrencyTest, AFlowValueFollowsOnlyItemsQueuedAfterItWasSet) {
  Platform::AsyncLocal<int> local;
  auto pool = Platform::ThreadPool::Shared();
  std::atomic<int> before{-1};
  std::atomic<int> after{-1};
  auto done = std::make_shared<Platform::ManualResetEvent>();
  std::atomic<int> count{0};
  auto finish = [&count, done] {
    if (count.fetch_add(1) + 1 == 2) done->Set();
  };
  // Queued before SetValue, so its captured context carries no value and the item reads 0.
  pool->QueueUserWorkItem([&, finish] {
    before = local.Value();
    finish();
  });
  local.SetValue(42);
  pool->QueueUserWorkItem([&, finish] {
    after = local.Value();
    finish();
  });
  ASSERT_TRUE(done->WaitOne(kGenerousWait));
  EXPECT_EQ(before.load(), 0);
  EXPECT_EQ(after.load(), 42);
}

TEST(ThreadPoolConcurrencyTest, ThreadsWithoutAFlowStartEmpty) {
  Platform::AsyncLocal<int> local;
  local.SetValue(7);
  int seen = -1;
  // A plain std::thread is given no captured context, so it sees the default 0 despite the 7 set
  // on this thread.
  std::thread([&] { seen = local.Value(); }).join();
  EXPECT_EQ(seen, 0);
}

TEST(ThreadPoolConcurrencyTest, ManagedThreadIdsAreDistinctAndStable) {
  constexpr int kThreads = 8;
  std::vector<int32_t> first(kThreads);
  std::vector<int32_t> second(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread asks twice; the answers must match, differ between threads and never be 1.
    threads.emplace_back([&, i] {
      first[i] = Platform::Thread::CurrentManagedThreadId();
      second[i] = Platform::Thread::CurrentManagedThreadId();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(first, second);
  std::set<int32_t> distinct(first.begin(), first.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(distinct.count(1), 0u);
  // The test body runs on the thread whose kernel id is the process id, so it gets 1.
  EXPECT_EQ(Platform::Thread::CurrentManagedThreadId(), 1);
}

TEST(ThreadPoolConcurrencyTest, ManualResetEventReleasesEveryWaiter) {
  Platform::ManualResetEvent event;
  // An unset event with a zero timeout returns false at once.
  EXPECT_FALSE(event.WaitOne(0));
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (event.WaitOne(kGenerousWait)) ++passed;
    });
  }
  event.Set();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(passed.load(), 4);
  // The event stays set after releasing the waiters until Reset.
  EXPECT_TRUE(event.WaitOne());
  event.Reset();
  EXPECT_FALSE(event.WaitOne(1));
  // A timeout of -2 is rejected with ArgumentOutOfRangeException.
  EXPECT_THROW(event.WaitOne(-2), Platform::ArgumentOutOfRangeException);
}

}  // namespace
}  // namespace TestSupport
