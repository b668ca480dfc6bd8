#include "logging/internal/ThreadSafeDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// One thread adds keys 0, 1, 2, ... while others enumerate: every enumeration sees a prefix of
// the keys in order (the content of the moment it started, never a half-made table).
TEST(ThreadSafeDictionaryConcurrency, EnumeratedWhileAnotherThreadAdds) {
  Inkwell::Internal::ThreadSafeDictionary<int, int> dictionary;
  constexpr int kKeys = 5000;
  std::atomic<bool> done{false};
  std::atomic<int> broken{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done.load(std::memory_order_acquire)) {
        int expected = 0;
        for (const auto& [key, value] : dictionary.GetEnumerator()) {
          if (key != expected || value != key * 2) broken.fetch_add(1, std::memory_order_relaxed);
          ++expected;
        }
        int value = 0;
        if (expected > 0 && (!dictionary.TryGetValue(expected - 1, value) || value != (expected - 1) * 2)) {
          broken.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  for (int key = 0; key < kKeys; ++key) dictionary.Add(key, key * 2);
  done.store(true, std::memory_order_release);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(dictionary.Count(), static_cast<std::size_t>(kKeys));
}

}  // namespace
