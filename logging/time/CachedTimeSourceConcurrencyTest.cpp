#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// A source that knows whether it is still alive, and counts the live ones. Allocated apart from
// its count, so it is freed as soon as its last holder lets go.
class TrackedSource final : public Inkwell::Time::TimeSource {
 public:
  explicit TrackedSource(std::atomic<int>& live) : live_(live) { live_.fetch_add(1); }
  ~TrackedSource() override {
    marker_.store(0, std::memory_order_relaxed);
    live_.fetch_sub(1);
  }
  bool Alive() const { return marker_.load(std::memory_order_relaxed) == kAlive; }
  DateTime Time() const override { return DateTime(2030, 1, 1, 0, 0, 0, DateTimeKind::Utc); }
  DateTime FromSystemTime(DateTime systemTime) const override { return systemTime; }

 private:
  static constexpr uint64_t kAlive = 0x5EC0DEDA7E;
  std::atomic<uint64_t> marker_{kAlive};
  std::atomic<int>& live_;
};

bool LiveOrOther(const std::shared_ptr<Inkwell::Time::TimeSource>& source) {
  const auto* tracked = dynamic_cast<const TrackedSource*>(source.get());
  return source && (tracked == nullptr || tracked->Alive());
}

// Readers take the source over and over, keeping some of what they took for a while, while one
// thread replaces it with a new one again and again; another thread read it once and then stays
// idle. Every read gives a live source; once the last replacement is in and the readers let go of
// what they kept, no replaced source is alive, though every thread that read one still runs; and
// after those threads ended a replacement still works.
TEST(TimeSourceConcurrency, ReadersAlwaysGetALiveSourceAndReplacedOnesAreReleased) {
  namespace Time = Inkwell::Time;
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  std::atomic<int> live{0};
  Time::TimeSource::SetCurrent(std::shared_ptr<Time::TimeSource>(new TrackedSource(live)));

  constexpr int kReaders = 4;
  std::atomic<int> started{0};
  std::atomic<int> letGo{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> end{false};
  std::atomic<int> bad{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back([&] {
      std::shared_ptr<Time::TimeSource> kept[8];
      started.fetch_add(1);
      for (long n = 0; !stop.load(std::memory_order_acquire); ++n) {
        std::shared_ptr<Time::TimeSource> source = Time::TimeSource::Current();
        if (!LiveOrOther(source) || source->Time().Year() < 2000) bad.fetch_add(1);
        for (const auto& held : kept) {
          if (held && !LiveOrOther(held)) bad.fetch_add(1);
        }
        kept[n % 8] = std::move(source);
        reads.fetch_add(1, std::memory_order_relaxed);
      }
      for (auto& held : kept) held.reset();
      letGo.fetch_add(1);
      while (!end.load(std::memory_order_acquire)) std::this_thread::yield();
    });
  }
  threads.emplace_back([&] {
    if (!LiveOrOther(Time::TimeSource::Current())) bad.fetch_add(1);
    started.fetch_add(1);
    while (!end.load(std::memory_order_acquire)) std::this_thread::yield();
  });
  while (started.load() < kReaders + 1) std::this_thread::yield();
  for (int i = 0; i < 2000; ++i) {
    Time::TimeSource::SetCurrent(std::shared_ptr<Time::TimeSource>(new TrackedSource(live)));
    if (i % 16 == 0) std::this_thread::yield();
  }
  Time::TimeSource::ResetForTesting();
  stop.store(true, std::memory_order_release);
  while (letGo.load() < kReaders) std::this_thread::yield();
  EXPECT_EQ(live.load(), 0) << "replaced sources kept alive by threads that no longer hold them";

  end.store(true, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  // The ended threads left nothing behind that a replacement would reach.
  Time::TimeSource::SetCurrent(std::shared_ptr<Time::TimeSource>(new TrackedSource(live)));
  EXPECT_TRUE(LiveOrOther(Time::TimeSource::Current()));
  Time::TimeSource::ResetForTesting();
  EXPECT_EQ(live.load(), 0);
}

// Runs a function among the last destructors of its thread.
struct AtThreadEnd {
  std::function<void()> run;
  ~AtThreadEnd() {
    if (run) run();
  }
};
thread_local AtThreadEnd atThreadEnd;

// A destructor that runs after the thread's own copy of the source is gone (made before the
// thread's first read, so destroyed after it) still reads the source in use.
TEST(TimeSourceConcurrency, AThreadReadsTheSourceAmongItsLastDestructors) {
  namespace Time = Inkwell::Time;
  std::atomic<int> live{0};
  const std::shared_ptr<Time::TimeSource> installed(new TrackedSource(live));
  Time::TimeSource::SetCurrent(installed);
  std::atomic<const Time::TimeSource*> readAtEnd{nullptr};
  std::atomic<bool> aliveAtEnd{false};
  std::thread thread([&] {
    atThreadEnd.run = [&] {
      const std::shared_ptr<Time::TimeSource> source = Time::TimeSource::Current();
      aliveAtEnd.store(LiveOrOther(source));
      readAtEnd.store(source.get());
    };
    EXPECT_EQ(Time::TimeSource::Current(), installed);
  });
  thread.join();
  EXPECT_EQ(readAtEnd.load(), installed.get());
  EXPECT_TRUE(aliveAtEnd.load());
  Time::TimeSource::ResetForTesting();
}

}  // namespace
