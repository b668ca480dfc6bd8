#include "mime/utils/BufferPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Missive::Utils::BufferPool;

// Threads renting and returning at once never share a buffer: each marks its buffer, checks the
// mark, and hands it back.
TEST(BufferPoolConcurrency, RentAndReturnFromManyThreads) {
  BufferPool pool(64, 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&pool, t] {
      for (int i = 0; i < 2000; ++i) {
        Platform::Bytes buffer = pool.Rent(i % 2 == 0);
        std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(t));
        for (uint8_t b : buffer) ASSERT_EQ(b, t);
        pool.Return(std::move(buffer));
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
