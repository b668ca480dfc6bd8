/*
 * Checks that LoggingConfiguration::BuildLoggerConfiguration turns rules into one linked chain of
 * target nodes per log level for a given logger name and threshold. The tests cover rule order,
 * child rules, final rules, FinalMinLevel, duplicate targets, merged target-less filters and the
 * Debug dump of the result. Probe and Rule build the inputs, and Chain prints a level's chain as
 * strings so each test can compare it with ElementsAre.
 */
#include "logging/TargetWithFilterChain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "testing/InternalLogCapture.h"
#include "testing/ProbeFilter.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::LogLevel;
using Inkwell::TargetWithFilterChain;
using Inkwell::Config::LoggingConfiguration;
using Inkwell::Config::LoggingRule;
using Inkwell::Filters::FilterResult;
using testing::ElementsAre;
using testing::IsEmpty;

// Each call makes a new target, so a test that needs one target in several rules keeps the
// pointer, as the duplicate test does with "file".
std::shared_ptr<ProbeTarget> Probe(const std::string& name) { return std::make_shared<ProbeTarget>(name); }

std::shared_ptr<LoggingRule> Rule(const std::string& pattern, const LogLevel& min, const LogLevel& max,
                                  const std::shared_ptr<ProbeTarget>& target) {
  return std::make_shared<LoggingRule>(pattern, min, max, target);
}

// The chain of a level as "name" or "name+filters/action" per node.
std::vector<std::string> Chain(const TargetWithFilterChain::LevelChainsPtr& chains, const LogLevel& level) {
  std::vector<std::string> nodes;
  // The chains are indexed by level ordinal and linked through NextInChain until a null node, so a
  // level with no targets gives an empty vector.
  for (auto node = (*chains)[level.Ordinal()]; node; node = node->NextInChain()) {
    std::string text = node->Target()->Name();
    if (!node->FilterChain()->empty()) {
      // Only nodes with filters get a suffix, so a filter count of 0 is never printed; one filter
      // with a default action that casts to 2 prints "file+1/2".
      text += "+" + std::to_string(node->FilterChain()->size()) + "/" +
              std::to_string(static_cast<int>(node->FilterDefaultAction()));
    }
    nodes.push_back(text);
  }
  return nodes;
}

TEST(TargetWithFilterChain, RulesInOrderWithChildRulesRightAfterTheirRule) {
  LoggingConfiguration configuration;
  auto parent = Rule("App.*", LogLevel::Info, LogLevel::Fatal, Probe("a"));
  parent->ChildRules().Add(Rule("*", LogLevel::Warn, LogLevel::Fatal, Probe("child")));
  parent->ChildRules().Add(Rule("Other", LogLevel::Trace, LogLevel::Fatal, Probe("unmatched")));
  configuration.AddRule(parent);
  configuration.AddRule(Rule("*", LogLevel::Debug, LogLevel::Fatal, Probe("b")));

  // With threshold Trace, "a" starts at Info and "child" at Warn, while "b" starts at Debug.
  // "Other" never matches "App.Db", so "unmatched" appears nowhere.
  const auto chains = configuration.BuildLoggerConfiguration("App.Db", LogLevel::Trace);
  EXPECT_THAT(Chain(chains, LogLevel::Trace), IsEmpty());
  EXPECT_THAT(Chain(chains, LogLevel::Debug), ElementsAre("b"));
  EXPECT_THAT(Chain(chains, LogLevel::Info), ElementsAre("a", "b"));
  // At Error the child rule's node comes directly after its parent's node "a" and before the next
  // top-level rule's node "b".
  EXPECT_THAT(Chain(chains, LogLevel::Error), ElementsAre("a", "child", "b"));
  EXPECT_THAT(Chain(chains, LogLevel::Off), IsEmpty());

  // The threshold removes the levels below it; Off and a name no rule matches give the shared empty set.
  EXPECT_THAT(Chain(configuration.BuildLoggerConfiguration("App.Db", LogLevel::Warn), LogLevel::Info), IsEmpty());
  // The Off threshold returns the single shared empty configuration itself, not a fresh empty set.
  EXPECT_EQ(configuration.BuildLoggerConfiguration("App.Db", LogLevel::Off), TargetWithFilterChain::EmptyConfiguration());
}

// The logger is "App.Db" at threshold Trace, so every rule here matches it at every level.
TEST(TargetWithFilterChain, FinalSuppressesLaterRulesAndFinalMinLevelLiftsIt) {
  auto first = Probe("first");
  auto later = Probe("later");
  auto lifted = Probe("lifted");
  LoggingConfiguration configuration;
  auto finalRule = Rule("*", LogLevel::Trace, LogLevel::Fatal, first);
  finalRule->SetFinal(true);
  configuration.AddRule(finalRule);
  // More specific, but after a final rule: adds nothing.
  configuration.AddRule(Rule("App.Db", LogLevel::Trace, LogLevel::Fatal, later));
  // A FinalMinLevel of Warn lets the levels from Warn on through again (below Warn stay suppressed).
  auto lift = Rule("*", LogLevel::Trace, LogLevel::Fatal, lifted);
  lift->SetFinalMinLevel(LogLevel::Warn);
  configuration.AddRule(lift);
  configuration.AddRule(Rule("*", LogLevel::Trace, LogLevel::Fatal, later));

  const auto chains = configuration.BuildLoggerConfiguration("App.Db", LogLevel::Trace);
  // At Info, "lifted" is still added after the final "first", but the last rule's "later" is not.
  EXPECT_THAT(Chain(chains, LogLevel::Info), ElementsAre("first", "lifted"));
  // From Warn on, the last rule's "later" joins the chain, and the "App.Db" rule added directly
  // after the final rule still adds nothing.
  EXPECT_THAT(Chain(chains, LogLevel::Warn), ElementsAre("first", "lifted", "later"));
  EXPECT_THAT(Chain(chains, LogLevel::Fatal), ElementsAre("first", "lifted", "later"));
}

TEST(TargetWithFilterChain, DuplicateOutputMakesOneNodeAndOneWarnPerRule) {
  // Only Warn and above are captured, so the single expected line is the duplicate warning itself.
  InternalLogCapture log(LogLevel::Warn);
  auto file = Probe("file");
  LoggingConfiguration configuration;
  configuration.AddRule(Rule("*", LogLevel::Debug, LogLevel::Fatal, file));
  configuration.AddRule(Rule("*", LogLevel::Info, LogLevel::Fatal, file));
  // A node with filters is never a duplicate.
  auto filtered = Rule("*", LogLevel::Info, LogLevel::Fatal, file);
  filtered->Filters().Add(std::make_shared<ProbeFilter>());
  configuration.AddRule(filtered);

  const auto chains = configuration.BuildLoggerConfiguration("App", LogLevel::Trace);
  // The Debug and Info rules share one target and give a single plain "file" node. The filtered
  // rule adds its own node with 1 filter and default action 2.
  EXPECT_THAT(Chain(chains, LogLevel::Info), ElementsAre("file", "file+1/2"));
  // Exactly one warning is expected, naming the skipped second rule; the filtered rule on the same
  // target adds no warning.
  EXPECT_THAT(log.Lines(),
              ElementsAre("Warn Logger: App configured with duplicate output to target: ProbeTarget(Name=file). "
                          "LoggingRule with NamePattern='*' and Level=Info has been skipped."));
}

TEST(TargetWithFilterChain, FinalMinLevelFiltersWithoutTargetsGoInFrontOfLaterNodes) {
  auto a = Probe("a");
  auto b = Probe("b");
  auto c = Probe("c");
  LoggingConfiguration configuration;
  // This rule has no target, only a filter, a Log default action and a FinalMinLevel of Warn.
  auto gate = std::make_shared<LoggingRule>();
  gate->SetLoggerNamePattern("*");
  gate->SetLoggingLevels(LogLevel::Trace, LogLevel::Fatal);
  gate->SetFinalMinLevel(LogLevel::Warn);
  gate->SetFilterDefaultAction(FilterResult::Log);
  gate->Filters().Add(std::make_shared<ProbeFilter>());
  configuration.AddRule(gate);
  configuration.AddRule(Rule("*", LogLevel::Trace, LogLevel::Fatal, a));
  configuration.AddRule(Rule("*", LogLevel::Trace, LogLevel::Fatal, b));
  // Own filters and another default action: this node and the rest of the chain stay as they are.
  auto own = Rule("*", LogLevel::Trace, LogLevel::Fatal, c);
  own->Filters().Add(std::make_shared<ProbeFilter>());
  configuration.AddRule(own);

  const auto chains = configuration.BuildLoggerConfiguration("App", LogLevel::Trace);
  // Below its FinalMinLevel the rule is final: later rules add nothing there.
  EXPECT_THAT(Chain(chains, LogLevel::Info), IsEmpty());
  // The target-less rule's single filter and its Log action (printed as 1) are pushed onto "a" and
  // "b". "c" keeps its own filter and its default action 2.
  EXPECT_THAT(Chain(chains, LogLevel::Warn), ElementsAre("a+1/1", "b+1/1", "c+1/2"));
  // a and b had the same (empty) list, so they share the merged one and it is evaluated once.
  const auto head = (*chains)[LogLevel::Warn.Ordinal()];
  // The two nodes must hold the very same filter list object, not two equal copies.
  EXPECT_EQ(head->FilterChain(), head->NextInChain()->FilterChain());
}

TEST(TargetWithFilterChain, DumpsTheChainsAtDebug) {
  InternalLogCapture log(LogLevel::Debug);
  LoggingConfiguration configuration;
  auto rule = Rule("*", LogLevel::Info, LogLevel::Warn, Probe("file"));
  rule->Filters().Add(std::make_shared<ProbeFilter>());
  configuration.AddRule(rule);
  configuration.AddRule(Rule("*", LogLevel::Fatal, LogLevel::Fatal, Probe("mail")));
  configuration.BuildLoggerConfiguration("App", LogLevel::Trace);
  // The dump starts at the lowest level with a target (Info) and prints one line per level up to
  // Fatal. Error has no target and is printed with nothing after "=>".
  EXPECT_THAT(log.Lines(), ElementsAre("Debug Targets configured when LogLevel >= Info for Logger: App",
                                       "Debug Logger App [Info] => file (1 filters)",
                                       "Debug Logger App [Warn] => file (1 filters)", "Debug Logger App [Error] =>",
                                       "Debug Logger App [Fatal] => mail"));
  log.Clear();
  auto other = std::make_shared<LoggingRule>("Other", LogLevel::Info, LogLevel::Fatal, Probe("x"));
  LoggingConfiguration unmatched;
  unmatched.AddRule(other);
  // A rule that matches no logger gives the shared empty configuration and only the "not
  // configured" line.
  EXPECT_EQ(unmatched.BuildLoggerConfiguration("App", LogLevel::Trace), TargetWithFilterChain::EmptyConfiguration());
  EXPECT_THAT(log.Lines(), ElementsAre("Debug Targets not configured for Logger: App"));
}

}  // namespace
}  // namespace TestSupport
