#include "logging/config/AutoReloadConfigFileWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "logging/LogFactory.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/targets/Target.h"
#include "platform/StreamReader.h"
#include "platform/Timer.h"
#include "testing/ConfigParserFixtures.h"
#include "testing/FakeFileSystemWatcher.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ManualTimerFactory.h"
#include "testing/RunThreads.h"
#include "testing/ScratchFolder.h"
#include "testing/Watchdog.h"

namespace {

using Inkwell::LogLevel;
using Inkwell::Config::XmlLoggingConfiguration;
using TestSupport::ConfigParser::RecordingTarget;

constexpr int64_t kDelay = Inkwell::Config::AutoReloadConfigFileWatcher::kReloadDelayMs;

// A configuration file, a factory and fake folder watchers (changes raised by the test).
class AutoReloadConcurrency : public testing::Test {
 protected:
  void Write(const std::string& target) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        << "<inkwell autoReload='true'><targets><target name='" + target +
               "' type='Recording' layout='${message}'/></targets>"
               "<rules><logger name='*' minlevel='Info' writeTo='" + target + "'/></rules></inkwell>";
  }
  std::shared_ptr<XmlLoggingConfiguration> Activate() {
    Platform::StreamReader reader(path_);
    auto configuration = std::make_shared<XmlLoggingConfiguration>(reader, path_, factory_.get(), items_.get());
    factory_->SetConfiguration(configuration);
    return configuration;
  }
  static std::shared_ptr<RecordingTarget> OnlyTarget(const std::shared_ptr<Inkwell::Config::LoggingConfiguration>& c) {
    const auto targets = c ? c->ConfiguredNamedTargets() : std::vector<std::shared_ptr<Inkwell::Targets::Target>>();
    return targets.size() == 1 ? std::dynamic_pointer_cast<RecordingTarget>(targets[0]) : nullptr;
  }
  std::string ActiveTarget() const {
    const auto target = OnlyTarget(factory_->ActiveConfiguration());
    return target ? target->Name() : "<none>";
  }
  // Records at Warn or above.
  std::vector<std::string> Problems() const {
    std::vector<std::string> problems;
    for (const auto& record : log_.Records()) {
      if (record.level >= LogLevel::Warn) problems.push_back(record.line);
    }
    return problems;
  }

  TestSupport::ScopedLogManagerReset reset_;
  std::shared_ptr<TestSupport::FakeFileSystemWatcherFactory> watchers_ =
      std::make_shared<TestSupport::FakeFileSystemWatcherFactory>();
  TestSupport::ScopedFileSystemWatcherFactory installedWatchers_{watchers_};
  TestSupport::ScratchFolder folder_;
  std::string path_ = folder_.File("Inkwell.config");
  std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> items_ = TestSupport::ConfigParser::MakeParserItemFactory();
  std::shared_ptr<Inkwell::LogFactory> factory_ = std::make_shared<Inkwell::LogFactory>();
  TestSupport::InternalLogCapture log_{LogLevel::Warn};
};

// Loggers write on their own threads while a reloader thread changes the file and lets the timer
// expire again and again: every reload takes effect, every line that reaches a target is whole,
// in order per thread and written once, and after the reloads every logger writes to the last file's
// target.
TEST_F(AutoReloadConcurrency, ReloadsRaceWithLoggingThreads) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(300));
  auto timers = std::make_shared<TestSupport::ManualTimerFactory>();
  TestSupport::ScopedTimerFactory installedTimers(timers);
  constexpr int kWriters = 4;
  constexpr int kReloads = 40;
  Write("gen-0");
  std::vector<std::shared_ptr<Inkwell::Config::LoggingConfiguration>> seen = {Activate()};
  std::atomic<bool> reloading{true};
  std::vector<int> written(kWriters, 0);

  TestSupport::RunThreads(kWriters + 1, [&](int thread) {
    if (thread == kWriters) {
      for (int k = 1; k <= kReloads; ++k) {
        Write("gen-" + std::to_string(k));
        EXPECT_EQ(watchers_->RaiseChanged(path_), 1u);
        timers->Advance(kDelay);
        seen.push_back(factory_->ActiveConfiguration());
        EXPECT_EQ(ActiveTarget(), "gen-" + std::to_string(k));
      }
      reloading = false;
      return;
    }
    const auto logger = factory_->GetLogger("writer" + std::to_string(thread));
    int i = 0;
    while (reloading.load()) logger->Info(std::to_string(thread) + ":" + std::to_string(i++));
    written[thread] = i;
  });

  std::set<std::string> lines;
  for (const auto& configuration : seen) {
    const auto target = OnlyTarget(configuration);
    ASSERT_NE(target, nullptr);
    std::vector<int> last(kWriters, -1);
    for (const std::string& line : target->Lines()) {
      const size_t colon = line.find(':');
      ASSERT_NE(colon, std::string::npos) << line;
      const int thread = std::stoi(line.substr(0, colon));
      const int index = std::stoi(line.substr(colon + 1));
      ASSERT_TRUE(thread >= 0 && thread < kWriters && index >= 0 && index < written[thread]) << line;
      EXPECT_GT(index, last[thread]) << target->Name() << ": " << line;
      last[thread] = index;
      EXPECT_TRUE(lines.insert(line).second) << "written twice: " << line;
    }
  }
  EXPECT_FALSE(lines.empty());
  const auto last = OnlyTarget(factory_->ActiveConfiguration());
  ASSERT_NE(last, nullptr);
  const size_t before = last->Lines().size();
  for (int thread = 0; thread < kWriters; ++thread) factory_->GetLogger("writer" + std::to_string(thread))->Info("after");
  EXPECT_EQ(last->Lines().size(), before + kWriters);
  EXPECT_TRUE(Problems().empty()) << Problems().front();
}

// The application sets a configuration in code while the timer's reload runs on another thread:
// whatever the interleaving, the application's configuration is the one left active, nothing is
// watched any more and no timer is left.
TEST_F(AutoReloadConcurrency, TheApplicationsConfigurationWinsOverARacingReload) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(300));
  auto timers = std::make_shared<TestSupport::ManualTimerFactory>();
  TestSupport::ScopedTimerFactory installedTimers(timers);
  constexpr int kRounds = 150;
  for (int round = 0; round < kRounds; ++round) {
    Write("file-" + std::to_string(round));
    Activate();
    ASSERT_EQ(watchers_->RaiseChanged(path_), 1u);
    const auto application = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory_.get());
    TestSupport::RunThreads(2, [&](int thread) {
      if (thread == 0) {
        timers->Advance(kDelay);
      } else {
        factory_->SetConfiguration(application);
      }
    });
    ASSERT_EQ(factory_->ActiveConfiguration(), application) << "round " << round;
    ASSERT_TRUE(watchers_->ActiveWatchers().empty()) << "round " << round;
    ASSERT_TRUE(timers->Timers().empty()) << "round " << round;
  }
  EXPECT_TRUE(Problems().empty()) << Problems().front();
}

// The file is replaced (saved under another name and renamed over it, as editors do) and the change
// reported on one thread while the timer's reload runs on another: whatever the interleaving (the
// change read by the reload, heard by the old watcher, by the new one, or by none while they are
// swapped), the changed file ends up active once the timers that are left have run.
TEST_F(AutoReloadConcurrency, AChangeRacingAReloadIsNotLost) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(300));
  auto timers = std::make_shared<TestSupport::ManualTimerFactory>();
  TestSupport::ScopedTimerFactory installedTimers(timers);
  constexpr int kRounds = 40;
  const std::string saved = folder_.File("Inkwell.config.new");
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "file-" + std::to_string(round);
    Write(name);
    Activate();
    Write(name + "-read");
    ASSERT_EQ(watchers_->RaiseChanged(path_), 1u);
    TestSupport::RunThreads(2, [&](int thread) {
      if (thread == 0) {
        timers->Advance(kDelay);
      } else {
        std::ofstream(saved, std::ios::binary | std::ios::trunc)
            << "<inkwell autoReload='true'><targets><target name='" + name + "-changed' type='Recording'/></targets>"
               "<rules><logger name='*' minlevel='Info' writeTo='" + name + "-changed'/></rules></inkwell>";
        ASSERT_EQ(std::rename(saved.c_str(), path_.c_str()), 0);
        watchers_->RaiseChanged(path_);
      }
    });
    for (int i = 0; i < 3 && !timers->Timers().empty(); ++i) timers->Advance(kDelay);
    ASSERT_EQ(ActiveTarget(), name + "-changed") << "round " << round;
    ASSERT_TRUE(timers->Timers().empty()) << "round " << round;
  }
  EXPECT_TRUE(Problems().empty()) << Problems().front();
}

// Real timers, wrapped to tell when a callback has entered and when it has returned.
class TrackingTimerFactory final : public Platform::ITimerFactory {
 public:
  std::shared_ptr<Platform::ITimer> CreateTimer(Callback callback, int64_t dueTime, int64_t period) override {
    return Platform::TimerFactory::Shared()->CreateTimer(
        [counts = counts_, callback = std::move(callback)] {
          counts->Change(+1, 0);
          try {
            callback();
          } catch (...) {
            counts->Change(-1, 1);
            throw;
          }
          counts->Change(-1, 1);
        },
        dueTime, period);
  }
  // Waits until `finished` callbacks have returned (true) or the limit passed (false).
  bool AwaitFinished(int finished, std::chrono::seconds limit) {
    return counts_->Await(limit, [&] { return counts_->finished >= finished; });
  }
  bool AwaitEntered(int entered, std::chrono::seconds limit) {
    return counts_->Await(limit, [&] { return counts_->entered >= entered; });
  }
  bool AwaitIdle(std::chrono::seconds limit) {
    return counts_->Await(limit, [&] { return counts_->running == 0; });
  }
  int Finished() const {
    std::lock_guard<std::mutex> guard(counts_->mutex);
    return counts_->finished;
  }
  int Entered() const {
    std::lock_guard<std::mutex> guard(counts_->mutex);
    return counts_->entered;
  }

 private:
  struct Counts {
    void Change(int runningBy, int finishedBy) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        if (runningBy > 0) ++entered;
        running += runningBy;
        finished += finishedBy;
      }
      changed.notify_all();
    }
    template <typename Done>
    bool Await(std::chrono::seconds limit, Done done) {
      std::unique_lock<std::mutex> lock(mutex);
      return changed.wait_for(lock, limit, done);
    }
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int running = 0;
    int finished = 0;
  };
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

// On real timers the reload activates the new configuration from the timer's own callback, which
// disposes the watcher and that very timer, while the test keeps raising changes on its own
// thread: no deadlock, the new configuration is active, and a configuration set in code then
// leaves nothing watched and no callback running.
TEST_F(AutoReloadConcurrency, TheWatcherIsDisposedFromItsOwnTimerCallback) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(300));
  auto timers = std::make_shared<TrackingTimerFactory>();
  TestSupport::ScopedTimerFactory installedTimers(timers);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Write("first");
    Activate();
    Write("second");
    // Nothing runs between rounds: the counts are stable here.
    const int entered = timers->Entered();
    const int finished = timers->Finished();
    ASSERT_EQ(watchers_->RaiseChanged(path_), 1u);
    ASSERT_TRUE(timers->AwaitEntered(entered + 1, std::chrono::seconds(60)));
    // Changes while the callback runs: to the old watcher until it is disposed, then to the new one.
    while (timers->Finished() == finished) watchers_->RaiseChanged(path_);
    ASSERT_TRUE(timers->AwaitFinished(finished + 1, std::chrono::seconds(60)));
    // A later reload of the changes above would read the same file.
    EXPECT_EQ(ActiveTarget(), "second");
    // A configuration set in code disposes the new watcher and any timer its changes started.
    factory_->SetConfiguration(std::make_shared<Inkwell::Config::LoggingConfiguration>(factory_.get()));
    ASSERT_TRUE(timers->AwaitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(watchers_->ActiveWatchers().empty());
  }
  EXPECT_TRUE(Problems().empty()) << Problems().front();
}

}  // namespace
