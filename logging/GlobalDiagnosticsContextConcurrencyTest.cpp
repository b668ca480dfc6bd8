/*
 * Stress-tests GlobalDiagnosticsContext with three writer threads and three reader threads that a
 * latch releases together. Writers set their own counter and a shared entry. Readers check two
 * things: a view they hold never changes, and the counter they read never goes down. After all
 * threads join, each writer's counter must hold its last step.
 */
#include "logging/GlobalDiagnosticsContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace Inkwell {
namespace {

using Platform::Value;

std::vector<std::pair<std::string, Value>> Contents(const GlobalDiagnosticsContext::Map& map) {
  return {map.begin(), map.end()};
}

// Writers change the map while readers take views: a view never changes once handed out, and a
// reader never sees a writer's counter go back.
TEST(GlobalDiagnosticsContextConcurrencyTest, ReadersUseStableViewsWhileWritersChangeTheMap) {
  GlobalDiagnosticsContext::Clear();
  constexpr int kWriters = 3;
  constexpr int kReaders = 3;
  constexpr int64_t kSteps = 2000;
  // No thread starts until all six arrive, so writers and readers overlap from the first step.
  std::latch start(kWriters + kReaders);
  std::atomic<int> writersDone{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      start.arrive_and_wait();
      std::string name = "Writer" + std::to_string(w);
      for (int64_t i = 1; i <= kSteps; ++i) {
        GlobalDiagnosticsContext::Set(name, i);
        GlobalDiagnosticsContext::Set("shared", i);
        // Names ignore case, so this removes the "shared" entry that every writer keeps setting.
        if (i % 7 == 0) GlobalDiagnosticsContext::Remove("SHARED");
      }
      ++writersDone;
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      int64_t last = 0;
      // Readers keep looping until all three writers have counted themselves done in writersDone.
      while (writersDone.load() < kWriters) {
        auto view = GlobalDiagnosticsContext::GetReadOnlyDict();
        auto before = Contents(*view);
        // The lookup ignores case, so "writer0" reads Writer0's counter; an absent or non-integer
        // value counts as 0.
        Value current = GlobalDiagnosticsContext::GetObject("writer0");
        const int64_t* number = current.TryGet<int64_t>();
        int64_t seen = number ? *number : 0;
        if (seen < last) failed = true;
        last = seen;
        // The same view is read twice; any difference means a writer changed a map already handed
        // out.
        if (Contents(*view) != before) failed = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(failed.load());
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(GlobalDiagnosticsContext::GetObject("writer" + std::to_string(w)), Value(kSteps));
  }
  GlobalDiagnosticsContext::Clear();
}

}  // namespace
}  // namespace Inkwell
