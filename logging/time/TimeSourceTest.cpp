/*
 * Checks the four time sources and the process-wide current source. The fast sources keep one
 * clock reading per tick-count value, and the accurate sources read the clock on every call; the
 * tests prove both by swapping in counting or fixed clocks and fixed tick counts. Further tests
 * cover conversion from system time into each source's kind, the names ToString reports, and the
 * lifetime of sources handed to SetCurrent. The current source is global state, so tests that
 * replace it call ResetForTesting before and after.
 */
#include "logging/time/TimeSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "logging/time/AccurateLocalTimeSource.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/FastLocalTimeSource.h"
#include "logging/time/FastUtcTimeSource.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"
#include "testing/ExpectedError.h"
#include "testing/FixedClock.h"
#include "testing/FixedTickCount.h"
#include "testing/ScopedTimeZone.h"

namespace {

using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::TimeSpan;
namespace Time = Inkwell::Time;

// A clock that counts its reads and moves one millisecond forward on each.
class CountingClock final : public Platform::Clock {
 public:
  // ticks_ begins at start's tick value, and each read returns the value from before its
  // increment, so the first read gives start exactly and the second gives start plus 1 ms.
  explicit CountingClock(DateTime start) : ticks_(start.Ticks()) {}
  DateTime UtcNow() const override {
    reads_.fetch_add(1);
    // fetch_add returns the old tick count, which is why the first read is unshifted.
    return DateTime(ticks_.fetch_add(TimeSpan::TicksPerMillisecond), DateTimeKind::Utc);
  }
  int Reads() const { return reads_.load(); }

 private:
  // Mutable because UtcNow is const; atomic so concurrent reads each count and each get a distinct
  // time.
  mutable std::atomic<int64_t> ticks_;
  mutable std::atomic<int> reads_{0};
};

// Installs a clock for one scope. Clock::Install returns the clock it replaces, and the destructor
// puts that one back, so later tests see the earlier clock again.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<const Platform::Clock> clock) : previous_(Platform::Clock::Install(std::move(clock))) {}
  ~ScopedClock() { Platform::Clock::Install(previous_); }

 private:
  std::shared_ptr<const Platform::Clock> previous_;
};

const DateTime kStart(2024, 6, 14, 10, 20, 30, DateTimeKind::Utc);

// Trace: with the tick at 1000, two reads cost one clock read. After Advance(1) a third read costs
// a second clock read, and the counting clock has stepped 1 ms by then. The local source's three
// calls all fall on tick 1001 and add exactly one more read, giving 3.
TEST(TimeSource, FastSourcesReadTheClockOncePerTick) {
  TestSupport::FixedTickCount ticks(1000);
  auto clock = std::make_shared<CountingClock>(kStart);
  ScopedClock installed(clock);
  Time::FastUtcTimeSource source;

  const DateTime first = source.Time();
  const DateTime second = source.Time();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.Kind(), DateTimeKind::Utc);
  EXPECT_EQ(clock->Reads(), 1);

  ticks.Advance(1);
  const DateTime third = source.Time();
  EXPECT_EQ(clock->Reads(), 2);
  EXPECT_EQ(third - first, TimeSpan::FromMilliseconds(1));

  Time::FastLocalTimeSource local;
  EXPECT_EQ(local.Time(), local.Time());
  EXPECT_EQ(local.Time().Kind(), DateTimeKind::Local);
  EXPECT_EQ(clock->Reads(), 3);
}

TEST(TimeSource, AFastSourceReadsTheClockAtTheCounterStartValue) {
  // -1 is also the "nothing read yet" tick: the first call must not answer an empty time.
  TestSupport::FixedTickCount ticks(0xFFFFFFFFll);
  TestSupport::FixedClock clock(kStart);
  Time::FastUtcTimeSource source;
  EXPECT_EQ(source.Time(), kStart);
}

// The clock moves 3 ms while the tick count stays fixed, and both accurate sources see it, so they
// do not cache by tick.
TEST(TimeSource, AccurateSourcesReadTheClockEveryTime) {
  TestSupport::FixedTickCount ticks(1000);
  TestSupport::FixedClock clock(kStart);
  Time::AccurateLocalTimeSource local;
  Time::AccurateUtcTimeSource utc;
  const DateTime before = local.Time();
  clock.Advance(TimeSpan::FromMilliseconds(3));
  EXPECT_EQ(local.Time() - before, TimeSpan::FromMilliseconds(3));
  EXPECT_EQ(local.Time().Kind(), DateTimeKind::Local);
  EXPECT_EQ(utc.Time(), kStart + TimeSpan::FromMilliseconds(3));
  EXPECT_EQ(utc.Time().Kind(), DateTimeKind::Utc);
}

// Each source converts into its own kind whatever kind it is given. In this zone 12:00 UTC reads
// back as 13:00 local, and 13:00 local converts back to 12:00 UTC.
TEST(TimeSource, FromSystemTimeConvertsToTheSourcesKind) {
  TestSupport::ScopedTimeZone zone("Europe/Rome");
  const DateTime utc(2024, 1, 10, 12, 0, 0, DateTimeKind::Utc);
  EXPECT_EQ(Time::FastLocalTimeSource().FromSystemTime(utc), DateTime(2024, 1, 10, 13, 0, 0, DateTimeKind::Local));
  EXPECT_EQ(Time::AccurateLocalTimeSource().FromSystemTime(utc).Kind(), DateTimeKind::Local);
  const DateTime local(2024, 1, 10, 13, 0, 0, DateTimeKind::Local);
  EXPECT_EQ(Time::FastUtcTimeSource().FromSystemTime(local), utc);
  EXPECT_EQ(Time::AccurateUtcTimeSource().FromSystemTime(local).Kind(), DateTimeKind::Utc);
}

// The wall time in this hour occurs twice. The cached value must still be the first, daylight-side
// instant, so converting it back must give the original UTC time and not the one an hour later.
TEST(TimeSource, ACachedLocalTimeKeepsTheDaylightSideOfARepeatedHour) {
  TestSupport::ScopedTimeZone zone("Europe/Amsterdam");
  TestSupport::FixedTickCount ticks(5);
  // 00:30Z on the night clocks go back is 02:30 summer time; 01:30Z is 02:30 winter time.
  const DateTime summerSide(2024, 10, 27, 0, 30, 0, DateTimeKind::Utc);
  TestSupport::FixedClock clock(summerSide);
  Time::FastLocalTimeSource source;
  const DateTime fresh = source.Time();
  const DateTime cached = source.Time();
  ASSERT_TRUE(fresh.IsAmbiguousDaylightSavingTime());
  EXPECT_TRUE(cached.IsAmbiguousDaylightSavingTime());
  EXPECT_EQ(cached, fresh);
  EXPECT_EQ(cached.ToUniversalTime(), summerSide);
}

TEST(TimeSource, ToStringGivesTheRegisteredName) {
  EXPECT_EQ(Time::AccurateLocalTimeSource().ToString(), "AccurateLocal (time source)");
  EXPECT_EQ(Time::AccurateUtcTimeSource().ToString(), "AccurateUTC (time source)");
  EXPECT_EQ(Time::FastLocalTimeSource().ToString(), "FastLocal (time source)");
  EXPECT_EQ(Time::FastUtcTimeSource().ToString(), "FastUTC (time source)");
}

// A source of the program's own that no module registers reads as its registered base.
class SteadySource final : public Time::TimeSource {
 public:
  DateTime Time() const override { return kStart; }
  DateTime FromSystemTime(DateTime systemTime) const override { return systemTime; }
};

// SteadySource has no registered name, so ToString falls back to the base type's name.
TEST(TimeSource, AnUnregisteredSourceGivesItsTypeName) { EXPECT_EQ(SteadySource().ToString(), "TimeSource"); }

// ResetForTesting puts back the default FastLocal source, which keeps this test independent of
// earlier tests that replaced it.
TEST(TimeSource, CurrentIsFastLocalUntilReplaced) {
  Time::TimeSource::ResetForTesting();
  EXPECT_EQ(Time::TimeSource::Current()->ToString(), "FastLocal (time source)");

  auto utc = std::make_shared<Time::AccurateUtcTimeSource>();
  Time::TimeSource::SetCurrent(utc);
  EXPECT_EQ(Time::TimeSource::Current().get(), utc.get());
  // The global keeps its own shared_ptr, so dropping the caller's copy does not destroy the
  // installed source.
  utc.reset();  // the installed source stays alive
  EXPECT_EQ(Time::TimeSource::Current()->ToString(), "AccurateUTC (time source)");

  // A null source raises ArgumentNullException naming the parameter "value".
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentNullException", TestSupport::WithParameter("Value cannot be null.", "value")},
                                  [] { Time::TimeSource::SetCurrent(nullptr); }));
  Time::TimeSource::ResetForTesting();
  EXPECT_EQ(Time::TimeSource::Current()->ToString(), "FastLocal (time source)");
}

// Of 100 sources installed in turn, only index 10 (held here) and index 99 (current) may survive.
// Reinstalling the current source must neither keep another alive nor release it. After held is
// reset, index 10 expires, and after ResetForTesting so does the last one.
TEST(TimeSource, AReplacedSourceLivesOnlyWhileItIsHeld) {
  // One source per configuration reload: the process keeps the current one and those a reader
  // still holds, not every one ever installed.
  Time::TimeSource::ResetForTesting();
  constexpr std::size_t kInstalled = 100;
  std::vector<std::weak_ptr<Time::TimeSource>> installed;
  std::shared_ptr<Time::TimeSource> held;
  for (std::size_t i = 0; i < kInstalled; ++i) {
    auto source = std::make_shared<Time::AccurateUtcTimeSource>();
    installed.push_back(source);
    Time::TimeSource::SetCurrent(std::move(source));
    if (i == 10) held = Time::TimeSource::Current();
  }
  // Installing the source in use again changes nothing.
  Time::TimeSource::SetCurrent(installed.back().lock());
  std::vector<std::size_t> alive;
  for (std::size_t i = 0; i < kInstalled; ++i) {
    if (!installed[i].expired()) alive.push_back(i);
  }
  EXPECT_EQ(alive, (std::vector<std::size_t>{10, kInstalled - 1}));
  EXPECT_EQ(Time::TimeSource::Current(), installed.back().lock());
  EXPECT_EQ(held->ToString(), "AccurateUTC (time source)");
  held.reset();
  EXPECT_TRUE(installed[10].expired());

  Time::TimeSource::ResetForTesting();
  EXPECT_EQ(Time::TimeSource::Current()->ToString(), "FastLocal (time source)");
  EXPECT_TRUE(installed.back().expired());
}

// The handlers that exit() runs come after the main thread's own destructors, its copy of the
// source among them: a read there still gives the source in use.
const Time::TimeSource* expectedAtExit = nullptr;

// Runs as an atexit handler in the death-test child. It writes which source it saw to stderr,
// where EXPECT_EXIT matches it.
void ReadTheSourceAtExit() {
  const std::shared_ptr<Time::TimeSource> source = Time::TimeSource::Current();
  std::fputs(source.get() == expectedAtExit ? "read at exit: the source in use\n" : "read at exit: another source\n",
             stderr);
}

// EXPECT_EXIT runs the block in a child process. std::exit(0) runs the atexit handler, and the
// test passes only on exit code 0 with the "source in use" line on stderr.
TEST(TimeSource, AReadAtExitGivesTheSourceInUse) {
  EXPECT_EXIT(
      {
        auto utc = std::make_shared<Time::AccurateUtcTimeSource>();
        expectedAtExit = utc.get();
        Time::TimeSource::SetCurrent(std::move(utc));
        EXPECT_EQ(Time::TimeSource::Current().get(), expectedAtExit);  // this thread holds a copy now
        std::atexit(ReadTheSourceAtExit);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "read at exit: the source in use");
}

}  // namespace
