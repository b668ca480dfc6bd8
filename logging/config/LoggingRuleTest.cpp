/*
 * Exercises LoggingRule end to end: name-pattern matching, the level flags and how Off is treated
 * at either end of a range, the text form with final and finalMinLevel, level filters driven by
 * layouts whose text can change between reads, copy-on-write filter and target snapshots, and
 * setting options from text through the type registry. Each test builds its own rules, so no state
 * carries between them except the shared empty lists checked on purpose. Warnings from dynamic
 * filters are counted through an InternalLogCapture created at Warn.
 */
#include "logging/config/LoggingRule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/DynamicLevelFilters.h"
#include "logging/config/PropertyHelper.h"
#include "logging/filters/Filter.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "platform/Exception.h"
#include "platform/TypeRegistry.h"
#include "testing/InternalLogCapture.h"
#include "testing/LayoutFixtures.h"
#include "testing/ProbeFilter.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::LogLevel;
using Inkwell::Config::DynamicLogLevelFilter;
using Inkwell::Config::DynamicRangeLevelFilter;
using Inkwell::Config::LoggingRule;
using Inkwell::Filters::FilterResult;

// Appends each level name followed by one space, so an empty list gives "" and two levels give
// "Debug Error " with a trailing space, which is how every expected string below is written.
std::string Names(const std::vector<LogLevel>& levels) {
  std::string text;
  for (const LogLevel& level : levels) text += std::string(level.Name()) + " ";
  return text;
}

// A rule with an empty pattern matches no logger name at all, not even the empty one, and its text
// form shows the pattern kind as None.
TEST(LoggingRule, NewRuleMatchesNothingUntilAPatternIsSet) {
  LoggingRule rule("main");
  EXPECT_EQ(rule.RuleName(), "main");
  EXPECT_EQ(rule.LoggerNamePattern(), "");
  EXPECT_FALSE(rule.NameMatches(""));
  EXPECT_FALSE(rule.NameMatches("Quillon.MyLog"));
  EXPECT_TRUE(rule.Levels().empty());
  EXPECT_EQ(rule.FilterDefaultAction(), FilterResult::Ignore);
  EXPECT_FALSE(rule.Final());
  EXPECT_EQ(rule.FinalMinLevel(), std::nullopt);
  EXPECT_EQ(rule.ToString(), "logNamePattern: (:None) levels: [ ] writeTo: [ ]");

  // After a pattern is set, NameMatches follows it and the getter returns the text unchanged.
  rule.SetLoggerNamePattern("Quillon.*");
  EXPECT_TRUE(rule.NameMatches("Quillon.MyLog"));
  EXPECT_EQ(rule.LoggerNamePattern(), "Quillon.*");
  rule.SetDefaultFilterResult(FilterResult::LogFinal);
  EXPECT_EQ(rule.FilterDefaultAction(), FilterResult::LogFinal);
}

TEST(LoggingRule, EnableAndDisableFormsChangeTheFlagsUpToFatal) {
  struct Row {
    const char* what;
    std::function<void(LoggingRule&)> change;
    const char* levels;
  };
  // Each row runs its change on a fresh default rule, so every row starts from no enabled levels.
  const Row rows[] = {
      {"range", [](LoggingRule& r) { r.EnableLoggingForLevels(LogLevel::Debug, LogLevel::Error); },
       "Debug Info Warn Error "},
      {"minimum Off does nothing", [](LoggingRule& r) { r.EnableLoggingForLevels(LogLevel::Off, LogLevel::Fatal); }, ""},
      {"maximum Off enables up to Fatal", [](LoggingRule& r) { r.EnableLoggingForLevels(LogLevel::Warn, LogLevel::Off); },
       "Warn Error Fatal "},
      {"single Off does nothing", [](LoggingRule& r) { r.EnableLoggingForLevel(LogLevel::Off); }, ""},
      {"single level", [](LoggingRule& r) { r.EnableLoggingForLevel(LogLevel::Trace); }, "Trace "},
      {"disable one",
       [](LoggingRule& r) {
         r.EnableLoggingForLevels(LogLevel::Debug, LogLevel::Error);
         r.DisableLoggingForLevel(LogLevel::Warn);
         // Disabling Off is a no-op, so only Warn is removed from Debug..Error.
         r.DisableLoggingForLevel(LogLevel::Off);
       },
       "Debug Info Error "},
      {"disable a range, minimum Off does nothing",
       [](LoggingRule& r) {
         r.EnableLoggingForLevels(LogLevel::Trace, LogLevel::Fatal);
         // A range starting at Off disables nothing; a range ending at Off runs to Fatal, so
         // Info..Fatal is removed and Trace Debug remain.
         r.DisableLoggingForLevels(LogLevel::Off, LogLevel::Fatal);
         r.DisableLoggingForLevels(LogLevel::Info, LogLevel::Off);
       },
       "Trace Debug "},
      {"set replaces",
       [](LoggingRule& r) {
         r.EnableLoggingForLevels(LogLevel::Trace, LogLevel::Fatal);
         // SetLoggingLevels clears the earlier Trace..Fatal before enabling Warn..Error.
         r.SetLoggingLevels(LogLevel::Warn, LogLevel::Error);
       },
       "Warn Error "},
      {"set with minimum Off clears",
       [](LoggingRule& r) {
         r.EnableLoggingForLevels(LogLevel::Trace, LogLevel::Fatal);
         // A set range starting at Off leaves nothing enabled, rather than keeping the old levels.
         r.SetLoggingLevels(LogLevel::Off, LogLevel::Fatal);
       },
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoggingRule rule;
    row.change(rule);
    EXPECT_EQ(Names(rule.Levels()), row.levels);
    // Whatever the row did, Off itself is never reported as enabled.
    EXPECT_FALSE(rule.IsLoggingEnabledForLevel(LogLevel::Off));
  }
  // The shared all-off filter of new rules is never changed in place.
  EXPECT_TRUE(LoggingRule().Levels().empty());
}

TEST(LoggingRule, AbsentArgumentsNameTheParameter) {
  LoggingRule rule;
  // Returns the parameter name of the ArgumentNullException thrown, or "nothing thrown", so a
  // missing throw fails the comparison instead of passing silently.
  const auto parameterOf = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const Platform::ArgumentNullException& e) {
      return e.ParamName();
    }
    return std::string("nothing thrown");
  };
  EXPECT_EQ(parameterOf([&] { rule.EnableLoggingForLevel(std::nullopt); }), "level");
  EXPECT_EQ(parameterOf([&] { rule.DisableLoggingForLevel(std::nullopt); }), "level");
  EXPECT_EQ(parameterOf([&] { rule.EnableLoggingForLevels(std::nullopt, LogLevel::Fatal); }), "minLevel");
  EXPECT_EQ(parameterOf([&] { rule.DisableLoggingForLevels(LogLevel::Info, std::nullopt); }), "maxLevel");
  // The constructor that takes a target rejects a null target and names the parameter "target".
  EXPECT_EQ(parameterOf([] { LoggingRule("*", LogLevel::Info, LogLevel::Fatal, nullptr); }), "target");
}

TEST(LoggingRule, FinalMinLevelAndFinalShowInTheTextForm) {
  LoggingRule rule;
  rule.SetLoggerNamePattern("*");
  rule.EnableLoggingForLevels(LogLevel::Info, LogLevel::Fatal);
  // A pattern of "*" shows as kind All; levels are listed in ascending order.
  EXPECT_EQ(rule.ToString(), "logNamePattern: (:All) levels: [ Info Warn Error Fatal ] writeTo: [ ]");

  // Without targets and not final, a rule with a final minimum level lists the levels it
  // suppresses for later rules.
  rule.SetFinalMinLevel(LogLevel::Warn);
  EXPECT_EQ(rule.FinalMinLevel(), LogLevel::Warn);
  // Info..Fatal enabled with finalMinLevel Warn lists Trace Debug Info, the levels below Warn,
  // with no targets and not final.
  EXPECT_EQ(rule.ToString(),
            "logNamePattern: (:All) levels: [ Trace Debug Info ] writeTo: [ ] finalMinLevel: Warn");
  rule.SetFinal(true);
  // Once final is set, the text goes back to the enabled levels and shows both flags.
  EXPECT_EQ(rule.ToString(),
            "logNamePattern: (:All) levels: [ Info Warn Error Fatal ] writeTo: [ ] final: True finalMinLevel: Warn");
  // Setting the final minimum level keeps the levels, and changing levels keeps it.
  rule.DisableLoggingForLevel(LogLevel::Fatal);
  // Disabling Fatal leaves finalMinLevel at Warn, and the flags keep Warn, as the next check
  // shows.
  EXPECT_EQ(rule.FinalMinLevel(), LogLevel::Warn);
  EXPECT_EQ(Names(rule.Levels()), "Info Warn Error ");
  rule.SetFinalMinLevel(std::nullopt);
  EXPECT_EQ(rule.ToString(), "logNamePattern: (:All) levels: [ Info Warn Error ] writeTo: [ ] final: True");
}

TEST(LoggingRule, DynamicLevelListTakesKnownNamesAndWarnsAboutOthers) {
  InternalLogCapture log(LogLevel::Warn);
  LoggingRule rule("dyn");
  rule.SetLoggerNamePattern("App.*");
  // Whitespace around names is trimmed and the blank entry between the commas is skipped, so this
  // yields Debug Error with no warning.
  auto layout = std::make_shared<Layouts::SettableTextLayout>(" Debug, ,Error ");
  rule.SetLevelFilter(std::make_shared<DynamicLogLevelFilter>(rule, layout));
  EXPECT_EQ(Names(rule.Levels()), "Debug Error ");
  EXPECT_TRUE(log.Lines().empty());

  struct Row {
    const char* text;
    const char* levels;
    int warnings;
  };
  // Names match without regard to case ("info"), Off contributes nothing, unknown names are
  // dropped with one warning each, and the result is in level order: "Info,Verbose,Trace" gives
  // Trace Info.
  const Row rows[] = {
      {"Verbose", "", 1},          {"", "", 0},           {"info", "Info ", 0},        {"Off", "", 0},
      {"Warn,Off", "Warn ", 0},    {",Fatal,", "Fatal ", 0}, {" , ", "", 0},          {"Info,Verbose,Trace", "Trace Info ", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    log.Clear();
    // The filter reads the layout again on each Levels call, so a new text takes effect at the
    // next read.
    layout->SetText(row.text);
    EXPECT_EQ(Names(rule.Levels()), row.levels);
    EXPECT_EQ(static_cast<int>(log.Lines().size()), row.warnings);
  }
  log.Clear();
  layout->SetText("Verbose");
  rule.Levels();
  ASSERT_EQ(log.Records().size(), 1U);
  // The warning names the rule and its pattern and carries an exception.
  EXPECT_EQ(log.Records()[0].message, "Logging rule dyn with pattern 'App.*' has invalid loglevel: Verbose");
  EXPECT_NE(log.Records()[0].exception, nullptr);
  // An unknown name is not remembered: every read warns again; a known one is parsed once.
  rule.Levels();
  EXPECT_EQ(log.Records().size(), 2U);
}

TEST(LoggingRule, DynamicRangeAndFinalMinimumLevel) {
  InternalLogCapture log(LogLevel::Warn);
  struct Row {
    const char* minimum;
    const char* maximum;
    const char* levels;
    int warnings;
  };
  // An empty minimum starts at Trace and an empty maximum ends at Fatal, but both empty enable
  // nothing; a maximum of Off runs to Fatal; a minimum above the maximum or a minimum of Off gives
  // nothing; an unknown name on either side gives nothing and one warning.
  const Row rows[] = {
      {"", "", "", 0},
      {"Info", "", "Info Warn Error Fatal ", 0},
      {"", "Debug", "Trace Debug ", 0},
      {" warn ", "Error", "Warn Error ", 0},
      {"Error", "Off", "Error Fatal ", 0},
      {"Error", "Info", "", 0},
      {"Off", "Fatal", "", 0},
      {"Verbose", "Fatal", "", 1},
      {"Info", "Loud", "", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.minimum) + ".." + row.maximum);
    log.Clear();
    LoggingRule rule;
    auto filter = std::make_shared<DynamicRangeLevelFilter>(rule, std::make_shared<Layouts::SettableTextLayout>(row.minimum),
                                                            std::make_shared<Layouts::SettableTextLayout>(row.maximum));
    rule.SetLevelFilter(filter);
    EXPECT_EQ(Names(rule.Levels()), row.levels);
    EXPECT_EQ(static_cast<int>(log.Lines().size()), row.warnings);
  }

  LoggingRule rule;
  auto finalMinimum = std::make_shared<Layouts::SettableTextLayout>(" Warn ");
  // The maximum layout is null and the fourth argument supplies the final minimum level, which is
  // trimmed and read again on each FinalMinLevel call.
  rule.SetLevelFilter(std::make_shared<DynamicRangeLevelFilter>(rule, std::make_shared<Layouts::SettableTextLayout>("Info"), nullptr,
                                                                finalMinimum));
  EXPECT_EQ(rule.FinalMinLevel(), LogLevel::Warn);
  finalMinimum->SetText("");
  EXPECT_EQ(rule.FinalMinLevel(), std::nullopt);
  log.Clear();
  // An unknown final minimum name yields no level and one warning.
  finalMinimum->SetText("Loudest");
  EXPECT_EQ(rule.FinalMinLevel(), std::nullopt);
  EXPECT_EQ(log.Lines().size(), 1U);
}

TEST(LoggingRule, ChangingDynamicLevelsByCodeFixesThem) {
  LoggingRule rule;
  auto layout = std::make_shared<Layouts::SettableTextLayout>("Debug,Error");
  auto finalMinimum = std::make_shared<Layouts::SettableTextLayout>("Error");
  rule.SetLevelFilter(std::make_shared<DynamicLogLevelFilter>(rule, layout, finalMinimum));
  // Changing levels by code turns the dynamic filter into fixed flags: Debug Error from the layout
  // plus Trace. Later layout edits no longer matter, and the final minimum level stays at Error.
  rule.EnableLoggingForLevel(LogLevel::Trace);
  layout->SetText("Fatal");
  finalMinimum->SetText("Info");
  EXPECT_EQ(Names(rule.Levels()), "Trace Debug Error ");
  EXPECT_EQ(rule.FinalMinLevel(), LogLevel::Error);
}

TEST(LoggingRule, ListSnapshotsStayTheSameObjectUntilTheListChanges) {
  LoggingRule rule;
  const auto empty = rule.GetFiltersThreadSafe();
  EXPECT_TRUE(empty->empty());
  // Rules without filters all return the same empty list object.
  EXPECT_EQ(empty, LoggingRule().GetFiltersThreadSafe());  // one shared empty list

  auto first = std::make_shared<ProbeFilter>(FilterResult::Log);
  rule.Filters().Add(first);
  const auto one = rule.GetFiltersThreadSafe();
  // Reading again without a change returns the same snapshot object.
  EXPECT_EQ(one, rule.GetFiltersThreadSafe());
  rule.Filters().Add(std::make_shared<ProbeFilter>());
  // Adding replaces the list, so a snapshot taken earlier keeps its single element.
  EXPECT_EQ(one->size(), 1U);  // an older snapshot does not change
  EXPECT_EQ(rule.Filters().Count(), 2U);
  EXPECT_TRUE(rule.Filters().Remove(first));
  // Removing an element that is no longer present returns false.
  EXPECT_FALSE(rule.Filters().Remove(first));
  rule.Filters().Clear();
  // Clearing returns to the shared empty list, the same object as at the start.
  EXPECT_EQ(rule.GetFiltersThreadSafe(), empty);
  EXPECT_TRUE(rule.GetTargetsThreadSafe()->empty());
}

TEST(LoggingRule, IsAConfigurationItemWithOptionsSetFromText) {
  // Registration puts LoggingRule into the type registry so it can be found by full name and
  // created without a constructor call.
  Inkwell::Internal::RegisterLibrary();
  const Platform::TypeInfo* type = Platform::TypeRegistry::Instance().Find("Inkwell.Config.LoggingRule");
  ASSERT_NE(type, nullptr);
  const auto item = type->CreateInstance();
  auto* rule = dynamic_cast<LoggingRule*>(item.get());
  ASSERT_NE(rule, nullptr);
  auto& registry = Inkwell::Config::ConfigurationItemFactory::Default();
  const auto set = [&](const char* name, const char* text) {
    // Each option is written through its described property, parsing the text as configuration
    // would; "logfinal" is matched without regard to case.
    Inkwell::Config::PropertyHelper::SetPropertyFromString(*rule, *type->FindProperty(name), text, registry);
  };
  set("LoggerNamePattern", "Quillon.*");
  set("FilterDefaultAction", "logfinal");
  set("Final", "true");
  set("FinalMinLevel", "Warn");
  EXPECT_TRUE(rule->NameMatches("Quillon.MyLog"));
  EXPECT_EQ(rule->FilterDefaultAction(), FilterResult::LogFinal);
  EXPECT_TRUE(rule->Final());
  EXPECT_EQ(rule->FinalMinLevel(), LogLevel::Warn);
  set("DefaultFilterResult", "3");
  EXPECT_EQ(rule->FilterDefaultAction(), FilterResult::LogFinal);
}

// Rule texts that name targets.
TEST(LoggingRuleTargets, ToStringNamesEachTargetOrItsTextForm) {
  auto logfile = std::make_shared<ProbeTarget>();
  logfile->SetName("logfile");
  // This constructor sets the pattern, enables Debug through Fatal and adds the one target.
  LoggingRule rule("*", LogLevel::Debug, LogLevel::Fatal, logfile);
  EXPECT_EQ(rule.ToString(), "logNamePattern: (:All) levels: [ Debug Info Warn Error Fatal ] writeTo: [ logfile ]");

  auto unnamed = std::make_shared<ProbeTarget>();
  rule.Targets().Add(unnamed);
  rule.SetFinal(true);
  // A target with no name is shown by its own text form; final is listed after the targets.
  EXPECT_EQ(rule.ToString(), "logNamePattern: (:All) levels: [ Debug Info Warn Error Fatal ] writeTo: [ logfile " +
                                 unnamed->ToString() + " ] final: True");
  // With targets, a final minimum level does not change the listed levels.
  rule.SetFinal(false);
  // With targets present, finalMinLevel does not switch the listed levels to those below it.
  rule.SetFinalMinLevel(LogLevel::Warn);
  EXPECT_EQ(rule.ToString(), "logNamePattern: (:All) levels: [ Debug Info Warn Error Fatal ] writeTo: [ logfile " +
                                 unnamed->ToString() + " ] finalMinLevel: Warn");
}

}  // namespace
}  // namespace TestSupport
