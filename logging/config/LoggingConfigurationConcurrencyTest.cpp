#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/LoggingConfiguration.h"
#include "testing/ManualThreadPool.h"
#include "testing/ProbeTarget.h"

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

}  // namespace
}  // namespace TestSupport
