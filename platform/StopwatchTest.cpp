/*
 * Tests the counter-to-TimeSpan conversion, that the monotonic counter never decreases over many
 * reads, and the start and stop rules of one stopwatch.
 */
#include "platform/Stopwatch.h"

#include <gtest/gtest.h>

namespace {

using Platform::Stopwatch;
using Platform::TimeSpan;

TEST(Stopwatch, CounterUnitsToTicks) {
  EXPECT_EQ(Stopwatch::ToTimeSpan(Stopwatch::Frequency), TimeSpan(0, 0, 1));
  // 199 ns divided by 100 ns per tick truncates to 1 tick, not 2.
  EXPECT_EQ(Stopwatch::ToTimeSpan(199).Ticks(), 1);  // truncated to whole 100 ns
  // The difference is 3500000000 ns, which is 3 s and 500 ms.
  EXPECT_EQ(Stopwatch::GetElapsedTime(1'000, 3'500'001'000), TimeSpan(0, 0, 0, 3, 500));
}

TEST(Stopwatch, CounterNeverGoesBack) {
  int64_t previous = Stopwatch::GetTimestamp();
  for (int i = 0; i < 10'000; ++i) {
    int64_t now = Stopwatch::GetTimestamp();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Stopwatch, AccumulatesOnlyWhileRunning) {
  Stopwatch stopwatch = Stopwatch::StartNew();
  EXPECT_TRUE(stopwatch.IsRunning());
  stopwatch.Stop();
  stopwatch.Stop();  // stopping twice changes nothing
  int64_t first = stopwatch.ElapsedTicks();
  EXPECT_FALSE(stopwatch.IsRunning());
  EXPECT_EQ(stopwatch.ElapsedTicks(), first);
  EXPECT_EQ(stopwatch.Elapsed(), Stopwatch::ToTimeSpan(first));

  stopwatch.Start();
  stopwatch.Start();  // starting twice keeps the first start
  stopwatch.Stop();
  // Only "at least" can be checked, because the clock may not advance between the calls.
  EXPECT_GE(stopwatch.ElapsedTicks(), first);

  stopwatch.Reset();
  EXPECT_EQ(stopwatch.ElapsedTicks(), 0);
  EXPECT_FALSE(stopwatch.IsRunning());
  stopwatch.Restart();
  EXPECT_TRUE(stopwatch.IsRunning());
  EXPECT_GE(stopwatch.ElapsedMilliseconds(), 0);
}

}  // namespace
