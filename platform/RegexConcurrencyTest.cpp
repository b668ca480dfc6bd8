#include "platform/Regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/IdnMapping.h"

namespace {

using Platform::Regex;

// One Regex (and the process's one IDN mapping) used from several threads at once: each call makes
// its own matcher, so every thread sees the same results as a lone caller.
TEST(RegexConcurrency, SharedRegexGivesEveryThreadTheSameResults) {
  const Regex words("(?<word>\\w+)@(\\w+)");
  const std::string input = "a@b, cc@dd; émile@exämple";
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      const Platform::IdnMapping idn;
      for (int i = 0; i < 200; ++i) {
        if (words.Count(input) != 3) ++failures;
        if (words.Replace(input, "${word}") != "a, cc; émile") ++failures;
        if (words.Match(input, 5).NextMatch().Groups()[1].Value() != "exämple") ++failures;
        if (idn.GetAscii("bücher.example") != "xn--bcher-kva.example") ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
