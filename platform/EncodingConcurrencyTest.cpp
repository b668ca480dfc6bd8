#include "platform/Encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/CodePagesEncodingProvider.h"
#include "platform/Decoder.h"

namespace {

using Platform::Bytes;
using Platform::Encoding;

// Threads that race to make backends, intern encodings, register the provider and convert with
// shared encodings all see one object per page and the same results.
TEST(EncodingConcurrency, LookupsAndConversionsFromManyThreads) {
  constexpr int kThreads = 8;
  const std::array<int, 6> pages = {1252, 932, 50220, 10001, 1361, 20838};
  std::vector<std::array<const Encoding*, 6>> seen(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
      for (size_t i = 0; i < pages.size(); ++i) {
        size_t k = (i + static_cast<size_t>(t)) % pages.size();
        auto encoding = Encoding::GetEncoding(pages[k]);
        seen[t][k] = encoding.get();
        Bytes bytes = encoding->GetBytes("abc");
        auto decoder = encoding->GetDecoder();
        if (decoder->GetChars(bytes, true) != "abc") ++failures;
      }
      if (Encoding::GetEncoding("shift_jis")->CodePage() != 932) ++failures;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
