#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/targets/archive/FileInfoDateTime.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/FastLocalTimeSource.h"
#include "logging/time/FastUtcTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"
#include "testing/FixedClock.h"
#include "testing/FixedTickCount.h"
#include "testing/ScratchFolder.h"
#include "testing/Watchdog.h"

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

// Holds the first call made on a GatedSource until the test lets it go.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (entered_) return;
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// A source far in the future whose first call waits at the gate. The gate is its own object, so
// the call touches nothing of the source once it waits.
class GatedSource final : public Inkwell::Time::TimeSource {
 public:
  explicit GatedSource(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  DateTime Time() const override {
    const std::shared_ptr<Gate> gate = gate_;
    gate->Pass();
    return DateTime(2100, 1, 1, 0, 0, 0, DateTimeKind::Utc);
  }
  DateTime FromSystemTime(DateTime systemTime) const override {
    const std::shared_ptr<Gate> gate = gate_;
    gate->Pass();
    return systemTime;
  }

 private:
  std::shared_ptr<Gate> gate_;
};

// A reader that took the current source is inside a call on it while another thread installs
// many newer sources (a configuration reloaded over and over): the source it holds stays alive
// until it lets go, and then nothing keeps it.
TEST(TimeSourceConcurrency, AReaderKeepsTheSourceItTookWhileNewerOnesReplaceIt) {
  namespace Time = Inkwell::Time;
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  TestSupport::ScratchFolder folder;
  std::vector<std::string> names;
  for (const char* name : {"app-1.log", "app-2.log", "app-3.log"}) {
    folder.WriteFile(name, Platform::Bytes{'x'});
    names.emplace_back(name);
  }
  const Inkwell::Targets::WildcardPosition at = Inkwell::Targets::WildcardPosition::Of("app-*.log");

  struct Reader {
    const char* name;
    std::function<void()> read;
  };
  const std::vector<Reader> readers = {
      {"an event's time stamp", [] { Inkwell::LogEventInfo event(Inkwell::LogLevel::Info, "timed", "message"); }},
      // Every file is older than a day by the gated source, which the walk asks once per file.
      {"the archive clean-up by age",
       [&] {
         const auto chosen = Inkwell::Targets::FileInfoDateTime::CleanupFiles(folder.Path(), names, -1, 1, at.star,
                                                                              at.tail, true, std::nullopt);
         EXPECT_EQ(chosen.size(), names.size());
       }},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    Time::TimeSource::ResetForTesting();
    auto gate = std::make_shared<Gate>();
    // Allocated apart from its count, so a source destroyed too early is freed at once.
    std::shared_ptr<Time::TimeSource> gated(new GatedSource(gate));
    const std::weak_ptr<Time::TimeSource> watched = gated;
    Time::TimeSource::SetCurrent(std::move(gated));

    std::thread thread(reader.read);
    ASSERT_TRUE(gate->WaitEntered());
    for (int i = 0; i < 20; ++i) Time::TimeSource::SetCurrent(std::make_shared<Time::AccurateUtcTimeSource>());
    EXPECT_FALSE(watched.expired()) << "the source was destroyed while a reader was inside a call on it";
    gate->Release();
    thread.join();
    Time::TimeSource::ResetForTesting();
    EXPECT_TRUE(watched.expired()) << "a replaced source outlives its last reader";
  }
}

}  // namespace
