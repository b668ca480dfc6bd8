// An exception's Data written and read from several threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/ExceptionData.h"
#include "platform/Value.h"

namespace {

// Six threads each write 300 distinct keys, even-numbered ones through error and odd-numbered ones
// through copy; since both share one dictionary, 1800 entries must be there after the joins.
TEST(ExceptionConcurrency, DataFromSeveralThreads) {
  constexpr int kThreads = 6;
  constexpr int kEntries = 300;
  Platform::IOException error("shared");
  const Platform::IOException copy = error;  // copies share the dictionary
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEntries; ++i) {
        const Platform::Value key("t" + std::to_string(t) + "-" + std::to_string(i));
        (t % 2 == 0 ? error : copy).Data().Set(key, Platform::Value(i));
        // The read goes through error even when the write went through copy, which only passes
        // because both reach one dictionary.
        EXPECT_TRUE(error.Data().TryGetValue(key)->Equals(Platform::Value(i)));
        if (i % 50 == 0) {
          // Only a lower bound: this thread alone has added i+1 entries by now, and the others may
          // have added more.
          EXPECT_GE(copy.Data().GetEntries().size(), static_cast<std::size_t>(i));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto entries = copy.Data().GetEntries();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEntries));
  // Each thread's entries keep their order of insertion.
  std::vector<int> next(kThreads, 0);
  for (const auto& [key, value] : entries) {
    const std::string& text = *key.TryGet<std::string>();
    // kThreads is 6, so the thread index is one digit and text[1] holds it; "t3-17" gives 3.
    const int t = text[1] - '0';
    EXPECT_EQ(text, "t" + std::to_string(t) + "-" + std::to_string(next[static_cast<std::size_t>(t)]));
    EXPECT_TRUE(value.Equals(Platform::Value(next[static_cast<std::size_t>(t)])));
    ++next[static_cast<std::size_t>(t)];
  }
}

}  // namespace
