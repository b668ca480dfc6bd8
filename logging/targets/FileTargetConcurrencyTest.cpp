/*
 * Stress-tests one file target shared by several writer threads, a flushing thread and the
 * target's own monitor timer: first by writing events straight to the target, then through a log
 * factory whose configuration routes loggers to it. A wrapping timer factory counts how often the
 * callbacks it hands out have run, and writers keep going past their minimum until the monitor
 * timer has fired at least once. After all threads join and the target is closed, each test reads
 * the file back. It checks that every writer's numbered lines are whole and in order, that each
 * count matches what that writer wrote, and that nothing failed or was reported internally.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"
#include "platform/Timer.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ScratchFolder.h"

namespace TestSupport::FileTargetConcurrencyTests {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using Inkwell::Targets::FileTarget;

// The real timer factory, counting the runs of the callbacks it hands out.
class CountingTimerFactory final : public Platform::ITimerFactory {
 public:
  // Wraps each callback so the counter rises only after the callback returns. The lambda captures
  // this, so the factory must outlive every timer it creates.
  std::shared_ptr<Platform::ITimer> CreateTimer(Callback callback, int64_t dueTime, int64_t period) override {
    return inner_->CreateTimer(
        [this, callback = std::move(callback)] {
          callback();
          runs_.fetch_add(1);
        },
        dueTime, period);
  }
  int Runs() const { return runs_.load(); }

 private:
  // Delegates to the factory current at construction, so the target still gets real timers.
  std::shared_ptr<Platform::ITimerFactory> inner_ = Platform::ITimerFactory::Current();
  std::atomic<int> runs_{0};
};

// Four writers through one target with cache and flush time-outs (the real monitor timer closes idle
// files and flushes recent ones meanwhile) while another thread flushes: every line whole, none lost,
// nothing reported.
TEST(FileTargetConcurrency, WritersFlushAndTheMonitorTimerShareTheTarget) {
  Inkwell::Internal::RegisterLibrary();
  ScratchFolder folder;
  InternalLogCapture log(LogLevel::Warn);
  auto timers = std::make_shared<CountingTimerFactory>();
  auto target = std::make_shared<FileTarget>("logfile");
  target->SetFileName(Layout::FromString(folder.File("concurrent.txt")));
  target->SetLayout(Layout::FromString("${logger}|${message}"));
  target->SetAutoFlush(false);
  target->SetOpenFileCacheTimeout(1);
  target->SetOpenFileFlushTimeout(1);
  target->SetTimerFactory(timers);
  target->Initialize(nullptr);
  // The writers loop until Runs() reaches 1, so without a monitor timer made through the counting
  // factory they would never stop.
  ASSERT_TRUE(target->HasMonitorTimer());

  constexpr int kWriters = 4;
  constexpr int kAtLeast = 500;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<int> written(kWriters, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      const std::string logger = "writer" + std::to_string(w);
      // Each writer has its own slot in written, so no atomic is needed; the main thread reads the
      // slots only after joining.
      int& count = written[w];
      while (count < kAtLeast || timers->Runs() < 1) {
        // The message is the running count followed by 40 'x', so a line such as
        // "writer2|17xxx..." identifies both the writer and its sequence number.
        auto event = LogEvents::MakeEvent(LogLevel::Info, logger, std::to_string(count) + std::string(40, 'x'));
        // Any error passed to the write's completion counts as a failure and fails the test below.
        target->WriteAsyncLogEvent(AsyncLogEventInfo(event, [&](const std::exception_ptr& error) {
          if (error) failures.fetch_add(1);
        }));
        ++count;
        // Past the minimum, pace the writers until the timer (1 s) has run.
        if (count >= kAtLeast) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // Flushes in a tight loop until stop is set after all writers join, so flushes overlap both
  // writes and timer runs.
  std::thread flusher([&] {
    while (!stop.load()) {
      target->Flush([&](const std::exception_ptr& error) {
        if (error) failures.fetch_add(1);
      });
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) thread.join();
  stop.store(true);
  flusher.join();
  // Closes only after the flusher has joined, so no flush races the close and buffered text is in
  // the file before it is read.
  target->Close();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(timers->Runs(), 1);
  std::vector<int> next(kWriters, 0);
  const Platform::Bytes bytes = ScratchFolder::ReadFile(folder.File("concurrent.txt"));
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(lines, line)) {
    // With the layout "${logger}|${message}", index 6 holds the writer digit and the message
    // starts at index 8. For example, "writer3|12xxx..." gives w = 3 and text "12xxx...". This
    // parsing holds only while kWriters is at most 10.
    ASSERT_TRUE(line.starts_with("writer") && line.size() > 8) << line;
    const int w = line[6] - '0';
    ASSERT_GE(w, 0);
    ASSERT_LT(w, kWriters);
    // Requiring exactly next[w] catches a lost line as a gap and a torn or interleaved line as a
    // mismatch.
    EXPECT_EQ(line.substr(8), std::to_string(next[w]) + std::string(40, 'x'));
    ++next[w];
  }
  // Final counts equal to written also catch lines lost at the end of the file.
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], written[w]);
  // Warnings captured at Warn level would reveal problems reported internally rather than through
  // completions.
  EXPECT_EQ(log.Lines().size(), 0u) << log.Text();
}

// The same through the whole road: four loggers of one factory write through its configuration's one
// rule to the target while another thread flushes the factory; then the configuration closes.
TEST(FileTargetConcurrency, LoggersWriteThroughTheFactorysRuleWhileItFlushes) {
  Inkwell::Internal::RegisterLibrary();
  ScratchFolder folder;
  InternalLogCapture log(LogLevel::Warn);
  auto timers = std::make_shared<CountingTimerFactory>();
  auto target = std::make_shared<FileTarget>("logfile");
  target->SetFileName(Layout::FromString(folder.File("whole-road.txt")));
  target->SetAutoFlush(false);
  target->SetOpenFileCacheTimeout(1);
  target->SetOpenFileFlushTimeout(1);
  target->SetTimerFactory(timers);
  auto factory = std::make_shared<Inkwell::LogFactory>();
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
  // A Debug-to-Fatal rule for pattern "*" routes every writer's Info event to the target. No
  // Initialize call is made here; the assertion below checks that installing the configuration set
  // up the monitor timer.
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, target, "*");
  factory->SetConfiguration(configuration);
  ASSERT_TRUE(target->HasMonitorTimer());

  constexpr int kWriters = 4;
  constexpr int kAtLeast = 500;
  const std::string padding(40, 'x');
  std::atomic<bool> stop{false};
  std::atomic<int> failedFlushes{0};
  std::vector<int> written(kWriters, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      // Each thread asks the shared factory for its own named logger, so the name appears in every
      // line it writes.
      const auto logger = factory->GetLogger("writer" + std::to_string(w));
      int& count = written[w];
      while (count < kAtLeast || timers->Runs() < 1) {
        logger->Info(std::to_string(count) + padding);
        ++count;
        if (count >= kAtLeast) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  std::thread flusher([&] {
    while (!stop.load()) {
      // Each factory flush may wait up to 30 seconds; a false return is counted as a failed flush.
      if (!factory->Flush(std::chrono::seconds(30))) failedFlushes.fetch_add(1);
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) thread.join();
  stop.store(true);
  flusher.join();
  // Clearing the configuration closes the target, which the monitor-timer check below confirms.
  factory->SetConfiguration(nullptr);

  EXPECT_EQ(failedFlushes.load(), 0);
  EXPECT_GE(timers->Runs(), 1);
  EXPECT_FALSE(target->HasMonitorTimer());
  // Each line: "<date> <time>|INFO|writer<w>|<count>xxx...", every writer's counts in order.
  std::vector<int> next(kWriters, 0);
  const Platform::Bytes bytes = ScratchFolder::ReadFile(folder.File("whole-road.txt"));
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t logger = line.find("|INFO|writer");
    // No layout is set, so the prefix before "|INFO|" must be exactly 24 characters.
    // "|INFO|writer" is 12 characters long, so for logger = 24 the digit is at 36, text = 37 is
    // the '|', and the message starts at 38.
    ASSERT_EQ(logger, 24u) << line;
    const std::size_t text = logger + 13;
    ASSERT_GT(line.size(), text + 1) << line;
    const int w = line[text - 1] - '0';
    ASSERT_GE(w, 0) << line;
    ASSERT_LT(w, kWriters) << line;
    ASSERT_EQ(line[text], '|') << line;
    EXPECT_EQ(line.substr(text + 1), std::to_string(next[w]) + padding);
    ++next[w];
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], written[w]) << "writer" << w;
  EXPECT_EQ(log.Lines().size(), 0u) << log.Text();
}

}  // namespace
}  // namespace TestSupport::FileTargetConcurrencyTests
