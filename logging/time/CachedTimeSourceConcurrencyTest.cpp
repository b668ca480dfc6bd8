#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "logging/time/FastLocalTimeSource.h"
#include "logging/time/FastUtcTimeSource.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"
#include "testing/FixedClock.h"
#include "testing/FixedTickCount.h"

namespace {

using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::TimeSpan;

// Readers on many threads while one thread moves the tick counter and the clock together: every
// time read is one the clock gave (whole milliseconds from the start, right kind), never torn.
TEST(CachedTimeSourceConcurrency, ReadersSeeWholeTimesWhileTheTickAdvances) {
  const DateTime start(2024, 6, 14, 10, 0, 0, DateTimeKind::Utc);
  constexpr int kSteps = 2000;
  TestSupport::FixedTickCount ticks(100);
  TestSupport::FixedClock clock(start);
  Inkwell::Time::FastUtcTimeSource utc;
  Inkwell::Time::FastLocalTimeSource local;

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<long> reads{0};
  std::atomic<int> started{0};
  constexpr int kReaders = 6;
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&, i] {
      started.fetch_add(1, std::memory_order_acq_rel);
      do {
        const DateTime time = i % 2 == 0 ? utc.Time() : local.Time().ToUniversalTime();
        const int64_t offset = time.Ticks() - start.Ticks();
        if (offset < 0 || offset > kSteps * TimeSpan::TicksPerMillisecond || offset % TimeSpan::TicksPerMillisecond != 0) {
          bad.fetch_add(1);
        }
        if (i % 2 == 0 && time.Kind() != DateTimeKind::Utc) bad.fetch_add(1);
        reads.fetch_add(1, std::memory_order_relaxed);
      } while (!done.load(std::memory_order_acquire));
    });
  }
  // A loaded machine may start the readers late: the clock only moves once all of them run.
  while (started.load(std::memory_order_acquire) < kReaders) std::this_thread::yield();
  for (int step = 1; step <= kSteps; ++step) {
    clock.Advance(TimeSpan::FromMilliseconds(1));
    ticks.Advance(1);
    if (step % 64 == 0) std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(utc.Time(), start + TimeSpan::FromMilliseconds(kSteps));
}

}  // namespace
