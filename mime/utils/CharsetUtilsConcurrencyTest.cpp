/*
 * Runs six threads that each look up made-up names, Windows names and "utf-8" through GetCodePage
 * at the same time, then checks that every thread got the same list of answers in the same order.
 */
#include "mime/utils/CharsetUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Missive::Utils::CharsetUtils;

// Lookups of new and known names from many threads at once agree with each other.
TEST(CharsetUtilsConcurrency, LookupsFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<std::vector<int>> results(6);
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&results, t] {
      for (int i = 0; i < 200; ++i) {
        results[t].push_back(CharsetUtils::GetCodePage("x-unknown-" + std::to_string(i % 50)));
        results[t].push_back(CharsetUtils::GetCodePage("windows-" + std::to_string(1250 + i % 9)));
        results[t].push_back(CharsetUtils::GetCodePage("utf-8"));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t t = 1; t < results.size(); ++t) {
    EXPECT_EQ(results[t], results[0]);
  }
  // Each pass of the loop pushes three results, so index 0 is "x-unknown-0" and index 1 is
  // "windows-1250" (i = 0).
  EXPECT_EQ(results[0][1], 1250);
  EXPECT_EQ(results[0][0], -1);
}

}  // namespace
