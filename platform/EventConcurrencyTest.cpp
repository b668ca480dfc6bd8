/*
 * Stress-tests Event from six threads: each round adds a short-lived scoped handler, raises once
 * and drops it, while one permanent handler stays registered; the counts then check snapshot calls
 * and removal.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(EventConcurrency, AddRemoveAndRaiseFromManyThreads) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  Platform::Event<int> event;
  std::atomic<long> permanentCalls{0};
  Platform::ScopedEventConnection permanent =
      event.Add([&permanentCalls](int) { permanentCalls.fetch_add(1, std::memory_order_relaxed); });

  std::vector<long> ownCalls(kThreads, 0);  // each written only by handlers of its own thread's raise
  std::vector<std::atomic<long>> anyCalls(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::thread::id self = std::this_thread::get_id();
        // self records the adding thread, so the handler counts in ownCalls only when its own
        // thread's raise calls it.
        Platform::ScopedEventConnection connection = event.Add([&, t, self](int) {
          anyCalls[t].fetch_add(1, std::memory_order_relaxed);
          if (std::this_thread::get_id() == self) ++ownCalls[t];
        });
        event.Raise(t);  // the handler just added is in this raise's snapshot
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // Each raise calls the permanent handler exactly once: 6 threads × 300 rounds = 1800.
  EXPECT_EQ(permanentCalls.load(), long{kThreads} * kRounds);
  for (int t = 0; t < kThreads; ++t) {
    // Exactly one call per round, because the scoped connection removes the handler before that
    // thread's next raise.
    EXPECT_EQ(ownCalls[t], kRounds) << "thread " << t;
    // Can exceed kRounds when another thread's raise snapshots the list while this handler is in
    // it.
    EXPECT_GE(anyCalls[t].load(), kRounds) << "thread " << t;
  }
  EXPECT_EQ(event.HandlerCount(), 1u);  // only the permanent handler is left
}

}  // namespace
