#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "logging/AsyncContinuation.h"

namespace {

using Inkwell::AsyncContinuation;

// Many threads call one single-call continuation at once (and copy it meanwhile): exactly one call
// reaches the callback.
TEST(AsyncContinuationConcurrency, ASingleCallContinuationRunsOnceAcrossThreads) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> calls{0};
    const AsyncContinuation once =
        AsyncContinuation::SingleCall(AsyncContinuation([&calls](const std::exception_ptr&) { ++calls; }));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&] {
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        AsyncContinuation copy = once;
        copy(nullptr);
      });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(calls.load(), 1);
  }
}

}  // namespace
