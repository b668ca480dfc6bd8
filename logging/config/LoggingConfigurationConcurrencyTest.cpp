#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingConfigurationParser.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Exception.h"
#include "testing/ManualThreadPool.h"
#include "testing/ProbeTarget.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;

// Late completions race the time-out action: the continuation runs at most once, and never after
// the time-out emptied the pending set; the shared state outlives the configuration call.
TEST(LoggingConfigurationConcurrency, FlushCompletionsRaceTheTimeout) {
  constexpr int kRounds = 200;
  constexpr int kTargets = 4;
  auto pool = std::make_shared<ManualThreadPool>();
  ScopedThreadPool installed(pool);
  LoggingConfiguration configuration;
  std::vector<std::shared_ptr<ProbeTarget>> targets;
  for (int i = 0; i < kTargets; ++i) {
    targets.push_back(std::make_shared<ProbeTarget>("t" + std::to_string(i)));
    targets.back()->SetNeverCallBack(true);
    configuration.AddRule(LogLevel::Debug, LogLevel::Fatal, targets.back());
  }
  configuration.InitializeAll();

  for (int round = 0; round < kRounds; ++round) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto onTimeout = configuration.FlushAllTargets([calls](const std::exception_ptr&) { calls->fetch_add(1); });
    ASSERT_EQ(pool->RunAll(), static_cast<size_t>(kTargets));
    std::latch start(kTargets + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kTargets; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        targets[i]->CompletePendingFlushes();
      });
    }
    threads.emplace_back([&] {
      start.arrive_and_wait();
      onTimeout();
    });
    for (auto& thread : threads) thread.join();
    EXPECT_LE(calls->load(), 1) << "round " << round;
    // Nothing completes the flush once the time-out ran.
    const int afterwards = calls->load();
    for (const auto& target : targets) target->CompletePendingFlushes();
    EXPECT_EQ(calls->load(), afterwards);
  }
}

// Rules and targets are added while other threads read them for flushing and text forms.
TEST(LoggingConfigurationConcurrency, AddsRulesWhileFlushing) {
  constexpr int kRules = 300;
  auto pool = std::make_shared<ManualThreadPool>();
  ScopedThreadPool installed(pool);
  LoggingConfiguration configuration;
  std::atomic<bool> done{false};
  std::atomic<int> completions{0};
  std::atomic<int> started{0};
  // Each thread runs at least once, also when the machine starts it after the adding is over.
  std::thread reader([&] {
    started.fetch_add(1);
    do {
      configuration.FlushAllTargets([&](const std::exception_ptr&) { completions.fetch_add(1); });
      (void)configuration.ToString();
      (void)configuration.FindTargetByName("t1");
    } while (!done.load());
  });
  std::thread drainer([&] {
    started.fetch_add(1);
    do {
      pool->RunAll();
    } while (!done.load());
  });
  while (started.load() < 2) std::this_thread::yield();
  for (int i = 0; i < kRules; ++i) {
    configuration.AddRule(LogLevel::Info, LogLevel::Fatal, std::make_shared<ProbeTarget>("t" + std::to_string(i)));
  }
  done = true;
  reader.join();
  drainer.join();
  pool->RunAll();
  EXPECT_EQ(configuration.LoggingRules().size(), static_cast<size_t>(kRules));
  EXPECT_GT(completions.load(), 0);
}

// One thread makes a factory and a configuration for it, publishes the configuration and drops the
// two, in either order; another reads the factory through the configuration meanwhile. Whichever
// thread lets go last destroys each, and never while the other is still using it.
TEST(LoggingConfigurationConcurrency, AFactoryDroppedOnOneThreadStaysWholeForItsReadersOnAnother) {
  using Inkwell::Internal::ExceptionHelper;
  Watchdog watchdog(std::chrono::seconds(240));
  constexpr int kRounds = 1500;
  struct Published {
    std::shared_ptr<Inkwell::Config::LoggingConfigurationParser> configuration;
    std::shared_ptr<ProbeTarget> target;
    int round = 0;
  };
  std::mutex mutex;
  std::shared_ptr<const Published> published;
  std::atomic<int> roundSeen{0};
  std::atomic<bool> done{false};
  std::atomic<long> withFactory{0};
  // Already written to the internal log: the policy only reads the settings.
  const std::exception_ptr error = std::make_exception_ptr(Platform::InvalidOperationException("probe"));
  ExceptionHelper::MarkAsLoggedToInternalLogger(error);

  std::thread reader([&] {
    while (!done.load(std::memory_order_acquire)) {
      std::shared_ptr<const Published> current;
      {
        std::lock_guard<std::mutex> guard(mutex);
        current = published;
      }
      if (!current) {
        std::this_thread::yield();
        continue;
      }
      const Inkwell::Config::LoggingConfiguration* configuration = current->configuration.get();
      EXPECT_NE(Inkwell::Config::ServiceRepositoryExtensions::GetServiceProvider(configuration), nullptr);
      if (const auto own = Inkwell::Config::ConfigurationLogFactory(configuration)) {
        if (!own->ThrowExceptions()) withFactory.fetch_add(1, std::memory_order_relaxed);
      }
      EXPECT_FALSE(ExceptionHelper::MustBeRethrown(error, current->target.get()));
      try {
        EXPECT_FALSE(current->configuration->OwningLogFactory()->KeepVariablesOnReload());
      } catch (const Platform::ObjectDisposedException&) {
        // gone before the call
      }
      roundSeen.store(current->round, std::memory_order_release);
    }
  });

  for (int round = 1; round <= kRounds; ++round) {
    auto factory = std::make_shared<Inkwell::LogFactory>();
    auto next = std::make_shared<Published>();
    next->configuration = std::make_shared<Inkwell::Config::LoggingConfigurationParser>(factory.get());
    next->target = std::make_shared<ProbeTarget>("probe");
    next->target->Initialize(next->configuration.get());
    next->round = round;
    {
      std::lock_guard<std::mutex> guard(mutex);
      published = std::move(next);
    }
    // Dropped while the reader works on this round's configuration; every other round the
    // configuration goes first, so that the reader may be the one to drop it.
    while (roundSeen.load(std::memory_order_acquire) < round) std::this_thread::yield();
    if (round % 2 == 0) {
      std::lock_guard<std::mutex> guard(mutex);
      published.reset();
    }
    factory.reset();
  }
  done.store(true, std::memory_order_release);
  reader.join();
  EXPECT_GT(withFactory.load(), 0);
}

}  // namespace
}  // namespace TestSupport
