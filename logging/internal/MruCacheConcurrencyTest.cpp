#include "logging/internal/MruCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Readers hit a few hot keys while writers insert far more keys than fit, so pruning runs while
// hits are read. Every value read must be the one stored under its key.
TEST(MruCacheConcurrency, HitsAndInsertsFromManyThreads) {
  Inkwell::Internal::MruCache<int, std::string> cache(100);
  for (int key = 0; key < 10; ++key) cache.TryAddValue(key, "value" + std::to_string(key));
  std::atomic<int> wrongValues{0};
  std::atomic<int> hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::string value;
      for (int i = 0; i < 20000; ++i) {
        const int key = t % 2 == 0 ? i % 10 : 10 + t * 100000 + i;
        if (t % 2 != 0) {
          cache.TryAddValue(key, "value" + std::to_string(key));
          if (i % 3 == 0) cache.TryAddValue(i % 10, "value" + std::to_string(i % 10));
        }
        if (cache.TryGetValue(key, value)) {
          hits.fetch_add(1, std::memory_order_relaxed);
          if (value != "value" + std::to_string(key)) wrongValues.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrongValues.load(), 0);
  EXPECT_GT(hits.load(), 0);
  EXPECT_LE(cache.Count(), 100u);
}

}  // namespace
