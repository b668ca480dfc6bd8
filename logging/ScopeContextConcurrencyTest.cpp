/*
 * Checks ScopeContext under concurrency. One test queues sixteen work items on the current thread
 * pool while three scopes are open; the other runs four plain threads that push and read their own
 * scopes in a tight loop. Workers only record what they read, into a mutex-guarded vector, an
 * atomic countdown or an atomic failure flag. Every assertion runs on the test thread after all
 * workers have finished.
 */
#include "logging/ScopeContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ManualResetEvent.h"
#include "platform/ThreadPool.h"

namespace Inkwell {
namespace {

using Platform::Value;

// Items on the real pool share the scope that was current when they were queued; their first reads
// race to make its merged properties, and every reader gets the one that won.
TEST(ScopeContextConcurrencyTest, PoolItemsShareTheQueueingScope) {
  constexpr int kItems = 16;
  auto outer = ScopeContext::PushProperties({{"a", 1}, {"b", 2}});
  auto inner = ScopeContext::PushProperty("A", 3);
  auto nested = ScopeContext::PushNestedState("job");

  std::mutex mutex;
  std::vector<std::shared_ptr<const ScopeContext::PropertyList>> merged;
  std::vector<std::string> nestedStates;
  std::atomic<int> remaining{kItems};
  auto done = std::make_shared<Platform::ManualResetEvent>();
  for (int i = 0; i < kItems; ++i) {
    // `done` is copied into each item as a shared pointer, so the event stays alive for as long as
    // any item holds it.
    Platform::IThreadPool::Current()->QueueUserWorkItem([&, done] {
      auto properties = ScopeContext::GetAllProperties();
      Value state = ScopeContext::PeekNestedState();
      {
        std::lock_guard lock(mutex);
        merged.push_back(properties);
        nestedStates.push_back(state.ToString());
      }
      // The pre-decrement on the atomic gives each item a distinct result, so exactly one item
      // sees zero and sets the event.
      if (--remaining == 0) done->Set();
    });
  }
  ASSERT_TRUE(done->WaitOne(30000));
  ASSERT_EQ(merged.size(), static_cast<size_t>(kItems));
  for (int i = 0; i < kItems; ++i) {
    // Pointer equality: every item got the very same merged list object, not sixteen equal copies.
    EXPECT_EQ(merged[i], merged[0]);
    EXPECT_EQ(nestedStates[i], "job");
  }
  // "A" overrides "a" because names compare ignoring case; the merged entry keeps the outer
  // spelling and position with the inner value 3.
  EXPECT_EQ(*merged[0], (ScopeContext::PropertyList{{"a", 3}, {"b", 2}}));
  EXPECT_EQ(ScopeContext::GetAllProperties(), merged[0]);
}

// Threads pushing and reading their own scopes never see each other's.
TEST(ScopeContextConcurrencyTest, ThreadsKeepTheirOwnScopes) {
  constexpr int kThreads = 4;
  // The latch releases all four threads together, so their loops overlap as much as possible.
  std::latch start(kThreads);
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 500; ++i) {
        auto scope = ScopeContext::PushProperty("id", t);
        auto step = ScopeContext::PushNestedState(i);
        // The scope was pushed as "id" and is read back as "ID", so the lookup ignores case.
        if (ScopeContext::TryGetProperty("ID") != Value(t)) failed = true;
        if (ScopeContext::PeekNestedState() != Value(i)) failed = true;
      }
      // Each iteration's two handles end with the loop body, so once the loop is over the thread
      // has no properties left.
      if (!ScopeContext::GetAllProperties()->empty()) failed = true;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(failed.load());
}

}  // namespace
}  // namespace Inkwell
