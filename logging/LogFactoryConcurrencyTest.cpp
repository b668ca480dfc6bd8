#include "logging/LogFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ProbeTarget.h"
#include "testing/RunThreads.h"
#include "testing/ScratchFolder.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::LogFactory;
using Inkwell::Logger;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;

// Counts the completions of the writes that reach it.
class CountingTarget : public ProbeTarget {
 public:
  using ProbeTarget::ProbeTarget;
  std::atomic<int> completions{0};

 protected:
  void Write(const Inkwell::AsyncLogEventInfo& logEvent) override {
    const Inkwell::AsyncContinuation inner = logEvent.Continuation();
    ProbeTarget::Write(Inkwell::AsyncLogEventInfo(logEvent.LogEvent(), [this, inner](const std::exception_ptr& error) {
      ++completions;
      inner(error);
    }));
  }
};

TEST(LogFactoryConcurrency, WritersSeeOldOrNewChainsWhileTheConfigurationIsReplacedAndFlushed) {
  Watchdog watchdog(std::chrono::seconds(600));
  constexpr int kWriters = 8;
  constexpr int kEvents = 20000;
  auto factory = std::make_shared<LogFactory>();
  std::vector<std::shared_ptr<CountingTarget>> targets;
  const auto configure = [&] {
    auto target = std::make_shared<CountingTarget>("t" + std::to_string(targets.size()));
    targets.push_back(target);
    auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
    configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
    factory->SetConfiguration(configuration);
  };
  configure();
  const auto logger = factory->GetLogger("Busy");

  std::atomic<int> writersDone{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEvents; ++i) logger->Info(std::to_string(w) + "-" + std::to_string(i));
      ++writersDone;
    });
  }
  // At least one replacement and flush, however late the writers start; more while they run.
  int replacements = 0;
  do {
    configure();
    factory->Flush(std::chrono::seconds(30));
    ++replacements;
  } while (writersDone.load() < kWriters && replacements < 200);
  for (std::thread& writer : writers) writer.join();

  // Every event reached exactly one target, once; each write that reached a target completed once.
  std::set<std::string> seen;
  std::size_t received = 0;
  int completions = 0;
  for (const auto& target : targets) {
    for (const auto& event : target->Events()) {
      EXPECT_TRUE(seen.insert(event->FormattedMessage()).second) << event->FormattedMessage();
      ++received;
    }
    completions += target->completions.load();
  }
  EXPECT_EQ(received, static_cast<std::size_t>(kWriters * kEvents));
  EXPECT_EQ(completions, static_cast<int>(received));
  // Once the configuration stays, every event arrives.
  logger->Info("last");
  EXPECT_EQ(targets.back()->Events().back()->FormattedMessage(), "last");
  factory->Dispose();
}

// Writers log into files while another thread replaces the configuration: each configuration has
// a file target of its own, alone or behind an asynchronous wrapper that blocks its producers when
// its queue is full. Every event reaches a file exactly once.
TEST(LogFactoryConcurrency, EveryEventReachesAFileWhileTheConfigurationIsReplaced) {
  Watchdog watchdog(std::chrono::seconds(300));
  using Inkwell::Layouts::Layout;
  using Inkwell::Targets::FileTarget;
  using Inkwell::Targets::Wrappers::AsyncTargetWrapper;
  using Inkwell::Targets::Wrappers::AsyncTargetWrapperOverflowAction;
  constexpr int kWriters = 4;
  constexpr int kReplacements = 10;
  constexpr int kAtLeast = 1000;          // events per writer, more while the replacements go on
  constexpr int kBetweenReplacements = 200;  // events written, by all writers, before each replacement
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous wrapper, Block" : "file target");
    ScratchFolder folder;
    auto factory = std::make_shared<LogFactory>();
    int files = 0;
    const auto configure = [&] {
      auto file = std::make_shared<FileTarget>("file");
      file->SetFileName(Layout::FromString(folder.File("log" + std::to_string(files++) + ".txt")));
      file->SetLayout(Layout::FromString("${message}"));
      std::shared_ptr<Inkwell::Targets::Target> target = file;
      if (async) {
        target = std::make_shared<AsyncTargetWrapper>(file, 100, AsyncTargetWrapperOverflowAction::Block);
        target->SetName("async");
      }
      auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
      configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
      factory->SetConfiguration(configuration);
    };
    configure();
    const auto logger = factory->GetLogger("Busy");

    std::atomic<int> progress{0};
    std::atomic<int> replacements{0};
    std::vector<int> written(kWriters, 0);
    RunThreads(kWriters + 1, [&](int thread) {
      if (thread == kWriters) {
        for (int r = 1; r <= kReplacements; ++r) {
          while (progress.load() < r * kBetweenReplacements) std::this_thread::yield();
          configure();
          replacements.store(r);
        }
        return;
      }
      int& count = written[thread];
      while (count < kAtLeast || replacements.load() < kReplacements) {
        logger->Info(std::to_string(thread) + "-" + std::to_string(count++));
        progress.fetch_add(1, std::memory_order_relaxed);
      }
    });
    factory->Dispose();  // writes what is queued and closes the last file

    std::vector<std::vector<int>> seen(kWriters);
    for (int w = 0; w < kWriters; ++w) seen[w].assign(static_cast<std::size_t>(written[w]), 0);
    int lines = 0;
    for (int f = 0; f < files; ++f) {
      const Platform::Bytes bytes = ScratchFolder::ReadFile(folder.File("log" + std::to_string(f) + ".txt"));
      std::istringstream text(std::string(bytes.begin(), bytes.end()));
      for (std::string line; std::getline(text, line);) {
        ++lines;
        const std::size_t dash = line.find('-');
        ASSERT_NE(dash, std::string::npos) << line;
        const int w = std::stoi(line.substr(0, dash));
        const int i = std::stoi(line.substr(dash + 1));
        ASSERT_TRUE(w >= 0 && w < kWriters && i >= 0 && i < written[w]) << line;
        ++seen[w][static_cast<std::size_t>(i)];
      }
    }
    int total = 0;
    int missing = 0;
    int repeated = 0;
    for (int w = 0; w < kWriters; ++w) {
      total += written[w];
      for (const int times : seen[w]) {
        missing += times == 0 ? 1 : 0;
        repeated += times > 1 ? 1 : 0;
      }
    }
    EXPECT_EQ(lines, total);
    EXPECT_EQ(missing, 0) << "of " << total;
    EXPECT_EQ(repeated, 0);
  }
}

// A target whose initialisation waits for a latch (the activation of its configuration holds the
// factory's lock meanwhile).
class SlowStartTarget : public ProbeTarget {
 public:
  SlowStartTarget(std::string name, std::shared_ptr<std::latch> release)
      : ProbeTarget(std::move(name)), release_(std::move(release)) {}
  std::latch entered{1};

 protected:
  void InitializeTarget() override {
    entered.count_down();
    release_->wait();
    ProbeTarget::InitializeTarget();
  }

 private:
  std::shared_ptr<std::latch> release_;
};

// Dispose runs while another thread replaces the configuration and holds the factory's lock longer
// than Dispose waits for it: the old configuration's flush or the new one's initialisation. Dispose
// says so and returns; the replacing thread closes what it activated. Afterwards no configuration
// is active, every target that was initialised is closed, and no later configuration becomes active.
TEST(LogFactoryConcurrency, DisposeDuringAReplacementLeavesNothingActive) {
  Watchdog watchdog(std::chrono::seconds(120));
  ScopedDisposeLockTimeout shortWait(std::chrono::milliseconds(50));
  for (const bool inFlush : {true, false}) {
    SCOPED_TRACE(inFlush ? "holder flushes the old configuration" : "holder initialises the new configuration");
    InternalLogCapture log(LogLevel::Info);
    auto factory = std::make_shared<LogFactory>();
    const auto configurationOf = [&](const std::shared_ptr<ProbeTarget>& target) {
      auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
      configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
      return configuration;
    };
    auto release = std::make_shared<std::latch>(1);
    auto old = std::make_shared<ProbeTarget>("old");
    factory->SetConfiguration(configurationOf(old));
    const auto logger = factory->GetLogger("App");
    logger->Info("before");
    std::shared_ptr<ProbeTarget> next;
    std::function<void()> waitUntilHeld;
    if (inFlush) {
      next = std::make_shared<ProbeTarget>("next");
      old->BlockIn(ProbeTarget::Operation::Flush, release);
      waitUntilHeld = [&] { old->WaitUntilBlocked(); };
    } else {
      auto slow = std::make_shared<SlowStartTarget>("next", release);
      waitUntilHeld = [slow] { slow->entered.wait(); };
      next = slow;
    }

    std::thread replacing([&] { factory->SetConfiguration(configurationOf(next)); });
    waitUntilHeld();
    factory->Dispose();
    EXPECT_TRUE(log.Contains("Warn LogFactory could not take its lock to close the configuration"));
    EXPECT_FALSE(log.Contains("Info LogFactory has been disposed."));
    release->count_down();
    replacing.join();

    EXPECT_FALSE(factory->ActiveConfiguration());
    EXPECT_FALSE(logger->IsInfoEnabled());
    EXPECT_EQ(old->CloseCount(), 1);
    EXPECT_EQ(next->InitializeCount(), 1);
    EXPECT_EQ(next->CloseCount(), 1);
    EXPECT_EQ(old->Events().size(), 1u);
    EXPECT_TRUE(log.Contains("Info LogFactory has been disposed."));

    // A disposed factory activates nothing: the configuration is closed instead.
    auto late = std::make_shared<ProbeTarget>("late");
    const auto lateConfiguration = configurationOf(late);
    factory->SetConfiguration(lateConfiguration);
    EXPECT_FALSE(factory->ReplaceConfiguration(nullptr, lateConfiguration));
    EXPECT_FALSE(factory->ActiveConfiguration());
    EXPECT_FALSE(factory->Configuration());
    EXPECT_EQ(late->InitializeCount(), late->CloseCount());
    logger->Info("after");
    EXPECT_EQ(late->Events().size(), 0u);
    EXPECT_EQ(next->Events().size(), 0u);
  }
}

TEST(LogFactoryConcurrency, OneSharedFactoryAndOneLoggerPerNameWhateverTheRace) {
  Watchdog watchdog(std::chrono::seconds(120));
  // Starts without a shared factory, so the threads race to make it.
  Inkwell::LogManager::Shutdown();
  Inkwell::LogManager::ResetForTesting();
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::shared_ptr<LogFactory>> factories(kThreads);
  std::vector<std::shared_ptr<Logger>> loggers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      factories[t] = Inkwell::LogManager::LogFactory();
      loggers[t] = Inkwell::LogManager::GetLogger("Same");
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(factories[t], factories[0]);
    EXPECT_EQ(loggers[t], loggers[0]);
  }
  EXPECT_FALSE(factories[0]->IsDisposing());
}

}  // namespace
}  // namespace TestSupport
