// Replacing a factory's configuration: what the old and the new configuration share stays open,
// a replacement made by the writing thread does not wait for itself, and a configuration that
// fails to initialise leaves the active one in place.
#include "logging/LogFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/NullTarget.h"
#include "logging/targets/wrappers/BufferingTargetWrapper.h"
#include "platform/Exception.h"
#include "testing/BoundedRun.h"
#include "testing/InternalLogCapture.h"
#include "testing/ProbeTarget.h"
#include "testing/ScratchFolder.h"

namespace TestSupport {
namespace {

using Inkwell::LogFactory;
using Inkwell::Logger;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;
using Inkwell::Layouts::Layout;
using Inkwell::Targets::FileTarget;
using Inkwell::Targets::NullTarget;
using Inkwell::Targets::Target;
using Inkwell::Targets::Wrappers::BufferingTargetWrapper;
using ConfigurationPtr = std::shared_ptr<LoggingConfiguration>;

std::shared_ptr<FileTarget> FileAt(const std::string& path) {
  auto file = std::make_shared<FileTarget>("file");
  file->SetFileName(Layout::FromString(path));
  file->SetLayout(Layout::FromString("${message}"));
  return file;
}

ConfigurationPtr ConfigurationOf(const std::shared_ptr<LogFactory>& factory, LogLevel minLevel,
                                 const std::vector<std::shared_ptr<Target>>& targets) {
  auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
  for (const auto& target : targets) configuration->AddRule(minLevel, LogLevel::Fatal, target, "*");
  return configuration;
}

// Every line of every file in the folder, sorted.
std::vector<std::string> LinesIn(const ScratchFolder& folder) {
  std::vector<std::string> lines;
  for (const std::string& name : ScratchFolder::FileNames(folder.Path())) {
    const Platform::Bytes bytes = ScratchFolder::ReadFile(folder.File(name));
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A configuration built around objects of the active one: the objects it keeps go on writing.
TEST(LogFactoryReplacement, WhatTheNextConfigurationKeepsGoesOnWriting) {
  struct Case {
    const char* name;
    LogLevel afterLevel;  // the level of the events logged after the replacement
    // The two configurations; the second is made while the first is active.
    std::function<std::pair<std::function<ConfigurationPtr()>, std::function<ConfigurationPtr()>>(
        const std::shared_ptr<LogFactory>&, const ScratchFolder&)>
        make;
  };
  const std::vector<Case> cases = {
      {"the same file and null targets", LogLevel::Info,
       [](const std::shared_ptr<LogFactory>& factory, const ScratchFolder& folder) {
         std::shared_ptr<Target> file = FileAt(folder.File("log.txt"));
         std::shared_ptr<Target> null = std::make_shared<NullTarget>("null");
         auto make = [=] { return ConfigurationOf(factory, LogLevel::Info, {file, null}); };
         return std::pair(make, make);
       }},
      {"the same targets under a lower level", LogLevel::Debug,
       [](const std::shared_ptr<LogFactory>& factory, const ScratchFolder& folder) {
         std::shared_ptr<Target> file = FileAt(folder.File("log.txt"));
         std::shared_ptr<Target> null = std::make_shared<NullTarget>("null");
         return std::pair(std::function([=] { return ConfigurationOf(factory, LogLevel::Info, {file}); }),
                          std::function([=] { return ConfigurationOf(factory, LogLevel::Debug, {null, file}); }));
       }},
      {"a kept wrapper around a new file target", LogLevel::Info,
       [](const std::shared_ptr<LogFactory>& factory, const ScratchFolder& folder) {
         auto wrapper = std::make_shared<BufferingTargetWrapper>(FileAt(folder.File("first.txt")), 100);
         wrapper->SetName("buffer");
         const std::string second = folder.File("second.txt");
         return std::pair(std::function([=] { return ConfigurationOf(factory, LogLevel::Info, {wrapper}); }),
                          std::function([=] {
                            wrapper->SetWrappedTarget(FileAt(second));
                            return ConfigurationOf(factory, LogLevel::Info, {wrapper});
                          }));
       }},
      {"a kept file target in a new wrapper", LogLevel::Info,
       [](const std::shared_ptr<LogFactory>& factory, const ScratchFolder& folder) {
         std::shared_ptr<Target> file = FileAt(folder.File("log.txt"));
         auto wrapped = [=] {
           std::shared_ptr<Target> wrapper = std::make_shared<BufferingTargetWrapper>(file, 100);
           wrapper->SetName("buffer");
           return ConfigurationOf(factory, LogLevel::Info, {wrapper});
         };
         return std::pair(std::function(wrapped), std::function(wrapped));
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchFolder folder;
    auto factory = std::make_shared<LogFactory>();
    const auto [first, second] = test.make(factory, folder);
    factory->SetConfiguration(first());
    const auto logger = factory->GetLogger("App");
    for (const char* message : {"before-1", "before-2", "before-3"}) logger->WriteToTargets(LogLevel::Info, message);
    factory->SetConfiguration(second());
    for (const char* message : {"after-1", "after-2", "after-3"}) logger->WriteToTargets(test.afterLevel, message);
    factory->Dispose();
    EXPECT_THAT(LinesIn(folder),
                testing::ElementsAre("after-1", "after-2", "after-3", "before-1", "before-2", "before-3"));
  }
}

// An item held by the active and the next configuration is initialised once and closed with the
// last configuration that holds it; a layout kept from the old configuration reads the variables
// of the new one, also once the old one is gone.
TEST(LogFactoryReplacement, AnItemHeldByTwoConfigurationsIsOpenedOnceAndClosedWithTheLast) {
  auto factory = std::make_shared<LogFactory>();
  auto shared = std::make_shared<ProbeTarget>("shared");
  shared->SetLayout(Layout::FromString("${var:who}|${message}"));
  auto only = std::make_shared<ProbeTarget>("only");
  const auto configurationWith = [&](const char* who, std::vector<std::shared_ptr<Target>> targets) {
    auto configuration = ConfigurationOf(factory, LogLevel::Info, targets);
    configuration->Variables().Set("who", Layout::FromString(who));
    return configuration;
  };
  auto first = configurationWith("first", {shared, only});
  factory->SetConfiguration(first);
  const auto logger = factory->GetLogger("App");
  logger->Info("one");

  auto second = configurationWith("second", {shared});
  factory->SetConfiguration(second);
  EXPECT_EQ(shared->InitializeCount(), 1);
  EXPECT_EQ(shared->CloseCount(), 0);
  EXPECT_EQ(only->CloseCount(), 1);
  EXPECT_EQ(shared->LoggingConfiguration(), second.get());
  first.reset();  // nothing may refer to the old configuration any more
  logger->Info("two");
  EXPECT_THAT(shared->Lines(), testing::ElementsAre("first|one", "second|two"));

  // Back to a configuration without it: closed once.
  factory->SetConfiguration(configurationWith("third", {only}));
  EXPECT_EQ(shared->CloseCount(), 1);
  EXPECT_EQ(shared->LoggingConfiguration(), nullptr);
  factory->Dispose();
  EXPECT_EQ(shared->InitializeCount(), 1);
  EXPECT_EQ(shared->CloseCount(), 1);
  EXPECT_EQ(only->InitializeCount(), only->CloseCount());
}

// A replacement asked for by the thread that writes (inside a target's write, or from a handler of
// a replacement) returns at once instead of waiting for itself. From a handler it is made there and
// then (the handler holds no lock); from inside a write it is posted, and made by another thread,
// which flushes and closes the old configuration once the write is done.
TEST(LogFactoryReplacement, AReplacementFromTheWritingThreadDoesNotWaitForItself) {
  for (const bool fromHandler : {false, true}) {
    SCOPED_TRACE(fromHandler ? "from a LoggerReconfigured handler" : "from a target's Write");
    struct State {
      std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
      std::shared_ptr<ProbeTarget> last = std::make_shared<ProbeTarget>("last");
      std::shared_ptr<Logger> logger;
      Platform::ScopedEventConnection handler;
    };
    auto state = std::make_shared<State>();
    const auto replace = [weak = std::weak_ptr<State>(state)] {
      const auto held = weak.lock();
      held->factory->SetConfiguration(ConfigurationOf(held->factory, LogLevel::Info, {held->last}));
    };
    const std::shared_ptr<ProbeTarget> start =
        fromHandler ? std::make_shared<ProbeTarget>("start") : std::make_shared<CallingTarget>("start", replace, CallingTarget::Calls::AfterFirstWrite);
    const auto old = std::make_shared<ProbeTarget>("old");
    state->factory->SetConfiguration(ConfigurationOf(state->factory, LogLevel::Info, {start}));
    state->logger = state->factory->GetLogger("App");
    std::function<void()> act = [state] { state->logger->Info("first"); };
    if (fromHandler) {
      state->handler = state->logger->LoggerReconfigured().Add([replace, done = false](Logger&) mutable {
        if (!std::exchange(done, true)) replace();
      });
      act = [state, old] {
        state->factory->SetConfiguration(ConfigurationOf(state->factory, LogLevel::Info, {old}));
      };
    }

    // A hang guard only: the replacement does not wait at all.
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(5), act));
    if (fromHandler) {
      EXPECT_EQ(state->factory->ActiveConfiguration()->FindTargetByName("last"), state->last);
    } else {
      EXPECT_TRUE(Eventually(
          [&state] { return state->factory->ActiveConfiguration()->FindTargetByName("last") == state->last; }));
    }
    EXPECT_TRUE(Eventually([&start] { return start->CloseCount() == 1; }));
    EXPECT_EQ(start->Events().size(), fromHandler ? 0u : 1u);
    if (fromHandler) {
      EXPECT_EQ(old->CloseCount(), old->InitializeCount());
    }
    state->logger->Info("second");
    EXPECT_EQ(state->last->Events().size(), 1u);
    state->factory->Dispose();
  }
}

// A handler that throws stops neither the change nor the other handlers: its failure goes to the
// internal log.
TEST(LogFactoryReplacement, AHandlerThatThrowsStopsNothing) {
  InternalLogCapture log(LogLevel::Error);
  auto factory = std::make_shared<LogFactory>();
  auto first = std::make_shared<ProbeTarget>("first");
  factory->SetConfiguration(ConfigurationOf(factory, LogLevel::Info, {first}));
  const auto a = factory->GetLogger("A");
  const auto b = factory->GetLogger("B");
  int calls = 0;
  const auto throwing = [&](Logger&) {
    ++calls;
    throw Platform::InvalidOperationException("handler failure");
  };
  Platform::ScopedEventConnection onA = a->LoggerReconfigured().Add(throwing);
  Platform::ScopedEventConnection onB = b->LoggerReconfigured().Add(throwing);
  auto next = std::make_shared<ProbeTarget>("next");
  EXPECT_NO_THROW(factory->SetConfiguration(ConfigurationOf(factory, LogLevel::Info, {next})));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(first->CloseCount(), 1);
  a->Info("a");
  b->Info("b");
  EXPECT_EQ(next->Events().size(), 2u);
  EXPECT_EQ(log.Records().size(), 2u);
  EXPECT_TRUE(log.Contains("Error LogFactory event handler failed."));
  factory->Dispose();
}

// Under ThrowConfigExceptions a configuration whose target cannot initialise (a file target
// without a file name) is not activated: what it initialised is closed, the exception reaches the
// caller, and the old configuration stays active, flushed by Flush and closed by Dispose.
TEST(LogFactoryReplacement, AConfigurationThatFailsToInitialiseLeavesTheOldOneActive) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "ReplaceConfiguration" : "SetConfiguration");
    ScratchFolder folder;
    auto factory = std::make_shared<LogFactory>();
    factory->SetThrowConfigExceptions(true);
    auto shared = std::make_shared<ProbeTarget>("shared");
    std::shared_ptr<Target> buffer = std::make_shared<BufferingTargetWrapper>(FileAt(folder.File("log.txt")), 100);
    buffer->SetName("buffer");
    const auto old = ConfigurationOf(factory, LogLevel::Info, {buffer, shared});
    factory->SetConfiguration(old);
    const auto logger = factory->GetLogger("App");
    for (int i = 0; i < 5; ++i) logger->Info("old-" + std::to_string(i));

    auto added = std::make_shared<ProbeTarget>("added");
    std::shared_ptr<Target> broken = std::make_shared<FileTarget>("broken");
    const auto next = ConfigurationOf(factory, LogLevel::Info, {broken, shared, added});
    if (replace) {
      EXPECT_THROW(factory->ReplaceConfiguration(old, next), Inkwell::InkwellConfigurationException);
    } else {
      EXPECT_THROW(factory->SetConfiguration(next), Inkwell::InkwellConfigurationException);
    }
    EXPECT_EQ(factory->ActiveConfiguration(), old);
    EXPECT_EQ(added->InitializeCount(), added->CloseCount());
    EXPECT_EQ(shared->CloseCount(), 0);
    EXPECT_EQ(shared->LoggingConfiguration(), old.get());

    for (int i = 5; i < 10; ++i) logger->Info("old-" + std::to_string(i));
    EXPECT_TRUE(factory->Flush());
    factory->Dispose();
    EXPECT_EQ(LinesIn(folder).size(), 10u);
    EXPECT_EQ(shared->Events().size(), 10u);
    EXPECT_EQ(shared->CloseCount(), 1);
    EXPECT_EQ(added->Events().size(), 0u);
  }
}

}  // namespace
}  // namespace TestSupport
