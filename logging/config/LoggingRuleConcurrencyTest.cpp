/*
 * Stress tests for LoggingRule and ConfigVariablesDictionary under concurrent use. Each test
 * starts exactly five threads and holds them on a latch of five, so that all of them begin
 * together. Worker threads count every inconsistent observation in an atomic `broken`, and the
 * test expects it to be zero once all threads are joined.
 */
#include "logging/config/LoggingRule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/ConfigVariablesDictionary.h"
#include "logging/config/DynamicLevelFilters.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "testing/LayoutFixtures.h"
#include "testing/ProbeFilter.h"

namespace TestSupport {
namespace {

using Inkwell::LogLevel;
using Inkwell::Config::LoggingRule;

// Two threads each switch their own level off and on while readers render the rule: no change
// made by code is lost (each ends with its level on), and readers see whole filters and lists.
TEST(LoggingRuleConcurrency, ChangesByCodeAreNotLostWhileReadersRead) {
  LoggingRule rule("busy");
  rule.SetLoggerNamePattern("*");
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> broken{0};
  std::latch start(5);
  std::vector<std::thread> threads;
  // Each level has its own writer thread. Every round ends with Enable, so if both levels are not
  // on at the end, one update overwrote another.
  for (const LogLevel& level : {LogLevel::Trace, LogLevel::Fatal}) {
    threads.emplace_back([&, level] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        rule.DisableLoggingForLevel(level);
        rule.EnableLoggingForLevel(level);
      }
    });
  }
  // Both patterns used here match "Quillon.MyLog", so readers must always see a match. Since each
  // Add is followed by a Remove, readers must never see more than one filter.
  threads.emplace_back([&] {
    start.arrive_and_wait();
    auto filter = std::make_shared<ProbeFilter>();
    for (int i = 0; i < kRounds; ++i) {
      rule.Filters().Add(filter);
      rule.SetLoggerNamePattern(i % 2 == 0 ? "Quillon.*" : "*");
      rule.Filters().Remove(filter);
    }
    rule.SetLoggerNamePattern("*");
  });
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      // The acquire load pairs with the release store after the writers are joined, so readers
      // keep running while any change is in progress.
      while (!done.load(std::memory_order_acquire)) {
        const std::string text = rule.ToString();
        // rfind with position 0 tests only for the prefix.
        if (text.rfind("logNamePattern: (", 0) != 0) broken.fetch_add(1);
        if (!rule.NameMatches("Quillon.MyLog")) broken.fetch_add(1);
        if (rule.GetFiltersThreadSafe()->size() > 1) broken.fetch_add(1);
        // The result is discarded; the call only adds concurrent reads of the level flags.
        rule.IsLoggingEnabledForLevel(LogLevel::Trace);
      }
    });
  }
  // Threads 0 to 2 are the writers. The readers are joined only after done is set.
  for (int t = 0; t < 3; ++t) threads[static_cast<std::size_t>(t)].join();
  done.store(true, std::memory_order_release);
  for (std::size_t t = 3; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_TRUE(rule.IsLoggingEnabledForLevel(LogLevel::Trace));
  EXPECT_TRUE(rule.IsLoggingEnabledForLevel(LogLevel::Fatal));
  EXPECT_TRUE(rule.GetFiltersThreadSafe()->empty());
}

// Readers of dynamic levels race over the remembered snapshot while the text changes.
TEST(LoggingRuleConcurrency, DynamicLevelsReadFromManyThreads) {
  LoggingRule rule;
  // The starting text is one of the two shapes readers accept, so reads made before the writer
  // starts also pass.
  auto layout = std::make_shared<Layouts::SettableTextLayout>("Debug,Error");
  rule.SetLevelFilter(std::make_shared<Inkwell::Config::DynamicLogLevelFilter>(rule, layout));
  std::atomic<int> broken{0};
  std::latch start(5);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < 2000; ++i) {
        const auto levels = rule.Levels();
        // "Debug,Error" and "Error, Debug" must both give [Debug, Error] in ordinal order, and
        // "Warn" gives [Warn]. Any other result means a reader saw a half-changed state.
        const bool first = levels.size() == 2 && levels[0] == LogLevel::Debug && levels[1] == LogLevel::Error;
        const bool second = levels.size() == 1 && levels[0] == LogLevel::Warn;
        if (!first && !second) broken.fetch_add(1);
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    // The loop runs 500 times; the last pass (i = 499) sets "Error, Debug".
    for (int i = 0; i < 500; ++i) layout->SetText(i % 2 == 0 ? "Warn" : "Error, Debug");
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(broken.load(), 0);
}

// The map of initialised variables is made once however many threads look up first; lookups run
// while the program replaces the variable.
TEST(LoggingRuleConcurrency, VariablesLookedUpWhileTheProgramSetsThem) {
  using Inkwell::Layouts::SimpleLayout;
  const auto simple = [](const std::string& text) {
    return std::make_shared<SimpleLayout>(
        SimpleLayout::RendererList{std::make_shared<Inkwell::LayoutRenderers::LiteralLayoutRenderer>(text)}, text);
  };
  Inkwell::Config::ConfigVariablesDictionary variables(nullptr);
  const auto first = simple("first");
  variables.Set("dir", first);
  std::atomic<int> broken{0};
  std::latch start(5);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < 2000; ++i) {
        std::shared_ptr<Inkwell::Layouts::Layout> found;
        // The variable is set as "dir" and "Dir" but looked up as "DIR", so these lookups also
        // require case-insensitive names. The lookup must find a non-null layout on every pass.
        if (!variables.TryLookupDynamicVariable("DIR", found) || !found) broken.fetch_add(1);
        std::optional<std::string> matching;
        const std::string expanded = variables.ExpandSimpleVariables("${dir}", matching);
        // The expanded text must be exactly one of the two layouts' texts, never a mixture or an
        // empty result.
        if (expanded != "first" && expanded != "second") broken.fetch_add(1);
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    // Each Set replaces the layout under a differently cased name for the same variable.
    for (int i = 0; i < 500; ++i) variables.Set("Dir", simple(i % 2 == 0 ? "second" : "first"));
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(broken.load(), 0);
}

}  // namespace
}  // namespace TestSupport
