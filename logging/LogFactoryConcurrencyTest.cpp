#include "logging/LogFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ProbeTarget.h"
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

  // Every event reached at most one target, once; each write that reached a target completed once.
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
  EXPECT_LE(received, static_cast<std::size_t>(kWriters * kEvents));
  EXPECT_EQ(completions, static_cast<int>(received));
  // Once the configuration stays, every event arrives.
  logger->Info("last");
  EXPECT_EQ(targets.back()->Events().back()->FormattedMessage(), "last");
  factory->Dispose();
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
