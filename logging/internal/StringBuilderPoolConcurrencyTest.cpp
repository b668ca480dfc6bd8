#include "logging/internal/StringBuilderPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sixteen threads share a pool of one fast builder and three slots. A builder is never lent to two
// threads at once: each thread writes its own mark and finds it intact before giving it back.
TEST(StringBuilderPoolConcurrency, AcquireAndReleaseFromMoreThreadsThanSlots) {
  Inkwell::Internal::StringBuilderPool pool(3, 64, 1024);
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      const std::string mark(40, static_cast<char>('a' + t));
      for (int i = 0; i < 5000; ++i) {
        auto holder = pool.Acquire();
        if (!holder.Item().empty()) clashes.fetch_add(1, std::memory_order_relaxed);
        holder.Item().append(mark);
        if (i % 100 == 0) holder.Item().append(2000, 'x');  // grows past the limit: shrunk on return
        std::this_thread::yield();
        if (holder.Item().compare(0, mark.size(), mark) != 0) clashes.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(clashes.load(), 0);
  // Every builder is back: the fast one and the three slots, then an unowned one.
  std::vector<Inkwell::Internal::StringBuilderPool::ItemHolder> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(pool.Acquire());
    EXPECT_TRUE(held.back().HasOwner());
    EXPECT_TRUE(held.back().Item().empty());
  }
  EXPECT_FALSE(pool.Acquire().HasOwner());
}

}  // namespace
