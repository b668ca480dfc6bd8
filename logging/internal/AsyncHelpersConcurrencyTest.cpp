/*
 * Stress tests that run many threads against AsyncHelpers and AsyncOperationCounter. They race a
 * single-call continuation from two threads, complete parallel items over the thread pool, dispose
 * a running periodic timer, and register flush notifications while writes keep completing. Each
 * test checks how many calls were made, not how long they took. The sleeps only give a late,
 * duplicate call time to show up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/internal/AsyncHelpers.h"
#include "logging/internal/AsyncOperationCounter.h"
#include "platform/Exception.h"
#include "platform/ManualResetEvent.h"
#include "platform/ThreadPool.h"
#include "platform/TimeSpan.h"
#include "platform/Timer.h"

namespace {

using Inkwell::AsyncContinuation;
using Inkwell::Internal::AsyncHelpers;
using Inkwell::Internal::AsyncOperationCounter;

TEST(AsyncHelpersConcurrency, AContinuationCalledFromTwoThreadsRunsOnce) {
  // 200 rounds, each starting both threads together through the go flag, give many chances for the
  // two calls to overlap.
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> calls{0};
    const AsyncContinuation once =
        AsyncHelpers::PreventMultipleCalls(AsyncContinuation([&](const std::exception_ptr&) { ++calls; }));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        once(nullptr);
      });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(calls.load(), 1) << round;
  }
}

TEST(AsyncHelpersConcurrency, ForEachItemInParallelCompletesOnceOnTheLastItemsThread) {
  constexpr int kItems = 500;
  std::vector<int> items;
  for (int i = 0; i < kItems; ++i) items.push_back(i);

  std::mutex lock;
  std::set<std::thread::id> itemThreads;
  std::atomic<int> finals{0};
  std::thread::id finalThread;
  std::exception_ptr finalError;
  auto done = std::make_shared<Platform::ManualResetEvent>();
  AsyncHelpers::ForEachItemInParallel<int>(
      items,
      // `done` by value: Set() may still be running when the test thread wakes and returns.
      AsyncContinuation([&, done](const std::exception_ptr& error) {
        {
          std::lock_guard<std::mutex> guard(lock);
          finalThread = std::this_thread::get_id();
          finalError = error;
        }
        ++finals;
        done->Set();
      }),
      [&](const int& item, AsyncContinuation next) {
        {
          std::lock_guard<std::mutex> guard(lock);
          itemThreads.insert(std::this_thread::get_id());
        }
        // Items 7, 107, 207, 307 and 407 throw, which is five errors. So the final error must be
        // the combined exception, not a single one. ExceptionGuard turns each throw into that
        // item's continuation error.
        if (item % 100 == 7) throw Platform::IOException("item " + std::to_string(item));
        next(nullptr);
      });
  ASSERT_TRUE(done->WaitOne(60000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing else may complete it again
  EXPECT_EQ(finals.load(), 1);
  std::lock_guard<std::mutex> guard(lock);
  // The final continuation must have run on one of the threads that ran an item.
  EXPECT_EQ(itemThreads.count(finalThread), 1u);
  ASSERT_NE(finalError, nullptr);
  const std::string text = Platform::ExceptionMessage(finalError);
  // rfind(prefix, 0) == 0 checks that the text starts with the prefix.
  EXPECT_EQ(text.rfind("Got multiple exceptions:\r\n", 0), 0u);
  for (int item = 7; item < kItems; item += 100) {
    EXPECT_NE(text.find("item " + std::to_string(item)), std::string::npos) << item;
  }
}

TEST(AsyncHelpersConcurrency, WaitForDisposeOfARunningPeriodicTimerLeavesNoCallbackRunning) {
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  auto timer = Platform::ITimerFactory::Current()->CreateTimer(
      [&] {
        ++running;
        ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
      },
      0, 1);
  while (started.load() < 3) std::this_thread::yield();
  // The timer has started three callbacks before disposal, so one of them may still be running.
  EXPECT_TRUE(AsyncHelpers::WaitForDispose(*timer, Platform::TimeSpan::FromMilliseconds(10000)));
  EXPECT_EQ(running.load(), 0);
  const int after = started.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // No callback may start after WaitForDispose has returned.
  EXPECT_EQ(started.load(), after);
}

TEST(AsyncOperationCounterConcurrency, EveryFlushCompletesOnceWhileWritesComplete) {
  AsyncOperationCounter counter;
  constexpr int kWriters = 4;
  constexpr int kWrites = 2000;
  constexpr int kFlushes = 200;
  std::atomic<int> writersStarted{0};
  std::atomic<bool> flushesRegistered{false};
  std::vector<std::atomic<int>> completed(kFlushes);
  std::atomic<int> waited{0};
  std::vector<AsyncContinuation> flushes;

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      // One write stays pending until every flush is registered, so each flush has writes to wait for.
      counter.BeginOperation();
      ++writersStarted;
      // Each writer loops at least kWrites times and goes on until every flush is registered.
      for (int i = 0; i < kWrites || !flushesRegistered.load(); ++i) {
        counter.BeginOperation();
        std::this_thread::yield();
        counter.NotifyCompletion(nullptr);
      }
      counter.NotifyCompletion(nullptr);
    });
  }
  threads.emplace_back([&] {
    while (writersStarted.load() < kWriters) std::this_thread::yield();
    for (int i = 0; i < kFlushes; ++i) {
      const AsyncContinuation given([&completed, i](const std::exception_ptr&) { ++completed[i]; });
      const AsyncContinuation flushDone = counter.RegisterCompletionNotification(given);
      // A continuation other than the one given means the counter found writes pending and wrapped
      // it. Each flush is registered while a write is pending, so all 200 are wrapped.
      if (flushDone != given) ++waited;
      flushes.push_back(flushDone);
      std::this_thread::yield();
    }
    flushesRegistered = true;
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(waited.load(), kFlushes);
  // Each flush has counted down by later completions (most of them already) and by its own.
  for (const AsyncContinuation& flushDone : flushes) flushDone(nullptr);
  for (int i = 0; i < kFlushes; ++i) EXPECT_EQ(completed[i].load(), 1) << i;
  // Every BeginOperation was matched by a NotifyCompletion, so none remain.
  EXPECT_EQ(counter.PendingOperations(), 0);
}

}  // namespace
