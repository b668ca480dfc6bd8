/*
 * Tests the logger against real LogFactory and LoggingConfiguration objects, using probe targets
 * and probe filters. The tests cover three things: level flags follow the installed chains, filter
 * results steer the walk through the chains, and target failures reach the caller only under
 * ThrowExceptions. LocalFactory gives each test its own factory and configuration. Rules must be
 * added before Activate, which installs the configuration and only then asks for the logger.
 */
#include "logging/Logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/InkwellRuntimeException.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "platform/Exception.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ProbeFilter.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::LogFactory;
using Inkwell::Logger;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;
using Inkwell::Config::LoggingRule;
using Inkwell::Filters::FilterResult;
using testing::ElementsAre;
using testing::IsEmpty;

// A factory with its own configuration, disposed at the end of the test.
struct LocalFactory {
  // Members initialise in declaration order, so the factory exists before the configuration is
  // built with it.
  std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
  std::shared_ptr<LoggingConfiguration> configuration = std::make_shared<LoggingConfiguration>(factory.get());

  // Disposing at scope end means each test, and each loop case, starts with a fresh factory.
  ~LocalFactory() { factory->Dispose(); }

  std::shared_ptr<LoggingRule> AddRule(const LogLevel& min, const LogLevel& max,
                                       std::vector<std::shared_ptr<ProbeTarget>> targets) {
    auto rule = std::make_shared<LoggingRule>();
    // The pattern "*" matches every logger name, so whatever name Activate is given receives the
    // rule.
    rule->SetLoggerNamePattern("*");
    rule->SetLoggingLevels(min, max);
    for (const auto& target : targets) rule->Targets().Add(target);
    configuration->AddRule(rule);
    return rule;
  }
  std::shared_ptr<Logger> Activate(const std::string& name = "App") {
    factory->SetConfiguration(configuration);
    // The configuration is set before GetLogger, so the logger is handed out with its chains
    // already built.
    return factory->GetLogger(name);
  }
};

std::vector<std::string> Messages(const ProbeTarget& target) {
  std::vector<std::string> messages;
  for (const auto& event : target.Events()) messages.push_back(event->FormattedMessage());
  return messages;
}

TEST(Logger, LevelFlagsFollowTheChainsAndDisabledLevelsWriteNothing) {
  LocalFactory local;
  auto target = std::make_shared<ProbeTarget>("logfile");
  local.AddRule(LogLevel::Debug, LogLevel::Fatal, {target});
  const auto logger = local.Activate();

  // Trace lies below the rule's Debug minimum, so its chain is null and its flag is false.
  EXPECT_FALSE(logger->IsTraceEnabled());
  for (const LogLevel& level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warn, LogLevel::Error, LogLevel::Fatal}) {
    EXPECT_TRUE(logger->IsEnabled(level)) << level.Name();
  }
  // WriteToTargets skips the flag check but finds no chain for Trace, so nothing is written.
  logger->WriteToTargets(LogLevel::Trace, "hidden");
  logger->Info("shown");
  logger->WriteToTargets(LogLevel::Fatal, "also shown");
  EXPECT_THAT(Messages(*target), ElementsAre("shown", "also shown"));
  EXPECT_EQ(logger->GetTargetsForLevel(LogLevel::Trace), nullptr);
  EXPECT_THROW(
      {
        try {
          logger->GetTargetsForLevel(std::nullopt);
        } catch (const Platform::InvalidOperationException& error) {
          EXPECT_STREQ(error.what(), "Log level must be defined");
          throw;
        }
      },
      Platform::InvalidOperationException);

  // A new configuration without rules takes every chain away.
  local.factory->SetConfiguration(std::make_shared<LoggingConfiguration>(local.factory.get()));
  // The logger was handed out earlier, yet its flags clear, so a new configuration reaches
  // existing loggers.
  EXPECT_FALSE(logger->IsErrorEnabled());
}

// Two rules: the first writes to a and b through one filter list, the second to c through another.
struct WalkCase {
  const char* name;
  // The result the first rule's filter returns; firstFails makes it throw instead.
  FilterResult first;
  bool firstFails;
  std::vector<std::string> written;
  // How many times the second rule's filter ran; it is 0 when the walk ended before reaching c.
  int secondCalls;
};

TEST(Logger, FilterResultsDecideTheWalk) {
  // Ignore drops a and b, but the walk reaches c, whose Neutral filter falls back to the rule's
  // Log default. IgnoreFinal and LogFinal stop before the second rule, so its filter never runs.
  const WalkCase cases[] = {
      {"Ignore skips only the nodes sharing the list", FilterResult::Ignore, false, {"c"}, 1},
      {"IgnoreFinal ends the walk", FilterResult::IgnoreFinal, false, {}, 0},
      {"LogFinal writes and ends the walk", FilterResult::LogFinal, false, {"a"}, 0},
      {"Log writes", FilterResult::Log, false, {"a", "b", "c"}, 1},
      {"all Neutral gives the rule's default action", FilterResult::Neutral, false, {"c"}, 1},
      {"a failing filter ignores its nodes", FilterResult::Log, true, {"c"}, 1},
  };
  for (const WalkCase& test : cases) {
    SCOPED_TRACE(test.name);
    InternalLogCapture log(LogLevel::Warn);
    LocalFactory local;
    auto a = std::make_shared<ProbeTarget>("a");
    auto b = std::make_shared<ProbeTarget>("b");
    auto c = std::make_shared<ProbeTarget>("c");
    auto first = std::make_shared<ProbeFilter>(test.first);
    first->SetFailing(test.firstFails);
    auto second = std::make_shared<ProbeFilter>(FilterResult::Neutral);
    // The filter sits on the first rule's list, so a and b share its single answer.
    local.AddRule(LogLevel::Info, LogLevel::Fatal, {a, b})->Filters().Add(first);
    auto secondRule = local.AddRule(LogLevel::Info, LogLevel::Fatal, {c});
    secondRule->Filters().Add(second);
    // With only a Neutral filter, the default action Log decides whether c is written.
    secondRule->SetFilterDefaultAction(FilterResult::Log);
    local.Activate()->Info("x");

    std::vector<std::string> written;
    for (const auto& target : {a, b, c}) {
      if (!target->Events().empty()) written.push_back(target->Name());
    }
    EXPECT_EQ(written, test.written);
    EXPECT_EQ(first->Calls(), 1);  // once for both nodes of the list
    EXPECT_EQ(second->Calls(), test.secondCalls);
    // A throwing filter is logged at Warn and its nodes are ignored; the capture at Warn catches
    // that line.
    if (test.firstFails) {
      EXPECT_THAT(log.Lines(), testing::Contains(testing::StartsWith(
                                   "Warn Exception during filter evaluation. Message will be ignore.")));
    }
  }
}

// Reports a failure through the continuation instead of throwing.
class ReportingTarget : public ProbeTarget {
 public:
  using ProbeTarget::ProbeTarget;

 protected:
  void Write(const Inkwell::AsyncLogEventInfo& logEvent) override {
    ++completions;
    // The failure arrives through the continuation on the writing thread, and completions counts
    // how often Write ran.
    logEvent.Continuation()(std::make_exception_ptr(Platform::IOException("disk full")));
  }

 public:
  int completions = 0;
};

TEST(Logger, TargetFailuresReachTheCallerOnlyUnderThrowExceptions) {
  for (const bool throwExceptions : {false, true}) {
    SCOPED_TRACE(throwExceptions ? "ThrowExceptions" : "quiet");
    InternalLogCapture log(LogLevel::Error);
    // The continuation helpers' policy reads the shared factory's setting.
    ScopedLogManagerReset reset;
    Inkwell::LogManager::SetThrowExceptions(throwExceptions);
    LocalFactory local;
    // Both the shared and the local factory get the setting, since WriteEvent rethrows when either
    // one is set.
    local.factory->SetThrowExceptions(throwExceptions);
    auto failing = std::make_shared<ProbeTarget>("failing");
    failing->SetFailWrite(true);
    auto reporting = std::make_shared<ReportingTarget>("reporting");
    auto after = std::make_shared<ProbeTarget>("after");
    local.AddRule(LogLevel::Info, LogLevel::Info, {failing});
    // reporting and after share the Error rule, so after shows whether the walk went on past a
    // reported failure.
    local.AddRule(LogLevel::Error, LogLevel::Error, {reporting, after});
    const auto logger = local.Activate();

    if (!throwExceptions) {
      EXPECT_NO_THROW(logger->Info("x"));
      EXPECT_NO_THROW(logger->Error("y"));
      // The reporting target ran once despite its failure.
      EXPECT_EQ(reporting->completions, 1);
      EXPECT_EQ(after->Events().size(), 1u);  // the walk went on
      continue;
    }
    // A thrown failure propagates as it is.
    try {
      logger->Info("x");
      ADD_FAILURE() << "no exception";
    } catch (const Platform::InvalidOperationException& error) {
      EXPECT_STREQ(error.what(), "Probe write failure");
    }
    // A failure reported on the writing thread becomes the library's failure with it inside.
    try {
      logger->Error("y");
      ADD_FAILURE() << "no exception";
    } catch (const Inkwell::InkwellRuntimeException& error) {
      EXPECT_STREQ(error.what(), "Exception occurred in Inkwell");
      EXPECT_NE(error.InnerException(), nullptr);
    }
    // Under ThrowExceptions the reporting target also ran exactly once before its failure
    // surfaced.
    EXPECT_EQ(reporting->completions, 1);
  }
}

}  // namespace
}  // namespace TestSupport
