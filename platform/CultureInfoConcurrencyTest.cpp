#include "platform/CultureInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Format.h"

namespace {

using Platform::CompareOptions;
using Platform::CultureInfo;

// Cultures are made on first use from any thread and shared afterwards; their collators are made
// once and used under their own lock. Every thread sees the same objects and results.
TEST(CultureInfoConcurrency, CulturesAndCollatorsAreSharedSafely) {
  const char* names[] = {"de-DE", "tr-TR", "pt-BR", "zh-TW", "sv-SE", "ja-JP"};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        const CultureInfo& culture = CultureInfo::GetCultureInfo(names[(t + i) % 6]);
        if (&culture != &CultureInfo::GetCultureInfo(culture.Name())) ++failures;
        if (culture.Compare("a", "B") != -1) ++failures;
        if (culture.Compare("abc", "ABC", CompareOptions::IgnoreCase) != 0) ++failures;
        if (!culture.IsPrefix("__substg1.0_0037", "__substg1.0_")) ++failures;
        if (CultureInfo::GetCultureInfo("tr-TR").ToUpper("i") != "İ") ++failures;
        if (Platform::Format(CultureInfo::GetCultureInfo("de-DE"), "{0:N1}|{1:X4}", 1234.5, 255) != "1.234,5|00FF")
          ++failures;
        if (CultureInfo::CurrentCulture().Name() != CultureInfo::CurrentCulture().Name()) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
