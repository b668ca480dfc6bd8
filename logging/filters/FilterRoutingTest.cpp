// Filters on rules of a configuration built in code, applied by the loggers' write walk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "logging/filters/ConditionBasedFilter.h"
#include "logging/filters/FilterResult.h"
#include "logging/filters/WhenTextFilters.h"
#include "logging/layouts/Layout.h"
#include "testing/InternalLogCapture.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::LogFactory;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;
using Inkwell::Config::LoggingRule;
using Inkwell::Filters::FilterResult;
using testing::ElementsAre;

// Collects each recorded event's formatted message in arrival order, so ElementsAre checks both
// content and order.
std::vector<std::string> Messages(const ProbeTarget& target) {
  std::vector<std::string> messages;
  for (const auto& event : target.Events()) messages.push_back(event->FormattedMessage());
  return messages;
}

// The rule matches every logger name for levels Debug through Fatal and writes to the given
// target. It is added to the configuration before it is returned, so the caller can attach filters
// to it afterwards.
std::shared_ptr<LoggingRule> RuleTo(LoggingConfiguration& configuration, const std::shared_ptr<ProbeTarget>& target) {
  auto rule = std::make_shared<LoggingRule>();
  rule->SetLoggerNamePattern("*");
  rule->SetLoggingLevels(LogLevel::Debug, LogLevel::Fatal);
  rule->Targets().Add(target);
  configuration.AddRule(rule);
  return rule;
}

TEST(FilterRouting, RulesDeliverOnlyWhatTheirFiltersLetThrough) {
  // Captures internal log lines at Warn and above, so the filter walk's warnings can be counted
  // below.
  InternalLogCapture log(LogLevel::Warn);
  auto factory = std::make_shared<LogFactory>();
  auto configuration = std::make_shared<LoggingConfiguration>(factory.get());

  // Ignores every message that contains "secret", in any letter case.
  auto quiet = std::make_shared<ProbeTarget>("quiet");
  auto contains = std::make_shared<Inkwell::Filters::WhenContainsFilter>();
  contains->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
  contains->SetSubstring("secret");
  contains->SetIgnoreCase(true);
  contains->SetAction(FilterResult::Ignore);
  auto quietRule = RuleTo(*configuration, quiet);
  quietRule->Filters().Add(contains);
  quietRule->SetFilterDefaultAction(FilterResult::Log);  // a rule's default is Ignore

  // A condition that fails on every event ("message" is not a boolean for "and"): the walk warns and
  // ignores the event for this rule's target only.
  auto broken = std::make_shared<ProbeTarget>("broken");
  auto when = std::make_shared<Inkwell::Filters::ConditionBasedFilter>();
  when->SetCondition(Inkwell::Conditions::ConditionParser::ParseExpression("true and message"));
  when->SetAction(FilterResult::Ignore);
  auto brokenRule = RuleTo(*configuration, broken);
  brokenRule->Filters().Add(when);
  brokenRule->SetFilterDefaultAction(FilterResult::Log);

  // Setting the configuration after both rules are complete lets the logger from the factory route
  // every event through both of them.
  factory->SetConfiguration(configuration);
  const auto logger = factory->GetLogger("Net.Http");
  logger->Info("opened");
  // This message contains "SECRET", so quiet's filter answers Ignore. The other two messages get
  // Neutral and fall through to the rule's default, Log.
  logger->Info("the SECRET is out");
  logger->Error("closed");

  EXPECT_THAT(Messages(*quiet), ElementsAre("opened", "closed"));
  // Every event's condition fails to evaluate, so the broken target receives none of them, while
  // quiet is unaffected.
  EXPECT_TRUE(broken->Events().empty());
  int warnings = 0;
  for (const std::string& line : log.Lines()) {
    if (line.starts_with("Warn Exception during filter evaluation. Message will be ignore.")) ++warnings;
  }
  // Three events each fail once in the broken rule's single filter, which gives three warnings;
  // the quiet rule adds none.
  EXPECT_EQ(warnings, 3);
  factory->Dispose();
}

}  // namespace
}  // namespace TestSupport
