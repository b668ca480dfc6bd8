/*
 * Table tests for the four text-comparison filters and the condition filter, each built by name
 * with options given as text. A text filter renders its layout and answers Action when its
 * comparison holds, Neutral otherwise; without a layout it compares the empty text. The condition
 * filter answers Action only when the condition yields the boolean true, and its default result
 * otherwise. An evaluation error is written to the internal log and escapes GetFilterResult.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/conditions/ConditionExpression.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/filters/ConditionBasedFilter.h"
#include "logging/filters/FilterResult.h"
#include "logging/filters/WhenTextFilters.h"
#include "logging/layouts/SimpleLayout.h"
#include "testing/ExpectedError.h"
#include "testing/FilterFixtures.h"
#include "testing/InternalLogCapture.h"

namespace TestSupport::FilterTests {
namespace {

using Inkwell::LogLevel;
using Inkwell::Filters::ConditionBasedFilter;
using Inkwell::Filters::FilterResult;

// With ignoreCase, "ÄRGER" matches "ärger", so case folding reaches beyond ASCII. An empty
// Substring makes both contains filters answer Neutral, even on an empty message, while an empty
// CompareTo equals an empty message.
TEST(TextFilters, CompareTheRenderedLayoutOrdinallyOrIgnoringCase) {
  const struct {
    const char* name;
    const char* option;  // Substring or CompareTo
    const char* value;
    const char* ignoreCase;
    const char* message;
    FilterResult expected;
  } rows[] = {
      {"whenContains", "Substring", "err", "false", "an error here", FilterResult::Ignore},
      {"whenContains", "Substring", "ERR", "false", "an error here", FilterResult::Neutral},
      {"whenContains", "Substring", "ERR", "true", "an error here", FilterResult::Ignore},
      {"whenContains", "Substring", "ÄRGER", "true", "großer ärger", FilterResult::Ignore},
      {"whenContains", "Substring", "", "false", "anything", FilterResult::Neutral},
      {"whenContains", "Substring", "", "false", "", FilterResult::Neutral},
      {"whenNotContains", "Substring", "err", "false", "all good", FilterResult::Ignore},
      {"whenNotContains", "Substring", "err", "false", "an error here", FilterResult::Neutral},
      {"whenNotContains", "Substring", "ERR", "false", "an error here", FilterResult::Ignore},
      {"whenNotContains", "Substring", "ERR", "true", "an error here", FilterResult::Neutral},
      {"whenNotContains", "Substring", "", "false", "anything", FilterResult::Neutral},
      {"whenEqual", "CompareTo", "Done", "false", "Done", FilterResult::Ignore},
      {"whenEqual", "CompareTo", "Done", "false", "done", FilterResult::Neutral},
      {"whenEqual", "CompareTo", "Done", "true", "dONE", FilterResult::Ignore},
      {"whenEqual", "CompareTo", "Done", "false", "Done!", FilterResult::Neutral},
      {"whenEqual", "CompareTo", "", "false", "", FilterResult::Ignore},
      {"whenNotEqual", "CompareTo", "Done", "false", "done", FilterResult::Ignore},
      {"whenNotEqual", "CompareTo", "Done", "true", "done", FilterResult::Neutral},
      {"whenNotEqual", "CompareTo", "Done", "false", "Done", FilterResult::Neutral},
  };
  // Every row sets Action to Ignore, so Ignore means the comparison held and Neutral means it did
  // not.
  for (const auto& row : rows) {
    auto filter = MakeFilter(row.name, {{"layout", "${message}"},
                                        {row.option, row.value},
                                        {"ignoreCase", row.ignoreCase},
                                        {"action", "Ignore"}});
    // All events share time 0 and level Info; only the message varies between rows.
    const auto event = EventAt(0, LogLevel::Info, row.message);
    EXPECT_EQ(filter->GetFilterResult(*event), row.expected)
        << row.name << " " << row.option << "='" << row.value << "' ignoreCase=" << row.ignoreCase << " on '"
        << row.message << "'";
  }
}

TEST(TextFilters, WithoutALayoutCompareTheEmptyText) {
  Inkwell::Filters::WhenEqualFilter equal;
  equal.SetAction(FilterResult::Log);
  // An unconfigured filter holds the shared empty layout instance itself, not a copy of it.
  EXPECT_EQ(equal.Layout().get(), Inkwell::Layouts::Layout::Empty().get());
  // The Log result shows that the unset CompareTo equals the empty rendering.
  EXPECT_EQ(equal.GetFilterResult(*EventAt(0, LogLevel::Info, "text")), FilterResult::Log);
  // Passing null restores that same shared empty layout.
  equal.SetLayout(nullptr);
  EXPECT_EQ(equal.Layout().get(), Inkwell::Layouts::Layout::Empty().get());
}

TEST(ConditionFilter, GivesActionOnlyForTheBooleanTrue) {
  // Both events carry the message "True" and differ only in level, so only the level row answers
  // differently in the two columns.
  const auto warn = EventAt(0, LogLevel::Warn, "True");
  const auto info = EventAt(0, LogLevel::Info, "True");
  const struct {
    const char* condition;
    FilterResult onWarn;
    FilterResult onInfo;
  } rows[] = {
      {"level >= LogLevel.Warn", FilterResult::IgnoreFinal, FilterResult::Neutral},
      {"message", FilterResult::Neutral, FilterResult::Neutral},         // text "True" is no boolean
      {"'${level}'", FilterResult::Neutral, FilterResult::Neutral},      // a layout's text neither
      {"length(message) == 4", FilterResult::IgnoreFinal, FilterResult::IgnoreFinal},
      {"null", FilterResult::Neutral, FilterResult::Neutral},
  };
  for (const auto& row : rows) {
    // Action IgnoreFinal is used so that a holding condition is told apart from the Neutral
    // default result.
    auto filter = MakeFilter("when", {{"condition", row.condition}, {"action", "IgnoreFinal"}});
    EXPECT_EQ(filter->GetFilterResult(*warn), row.onWarn) << row.condition;
    EXPECT_EQ(filter->GetFilterResult(*info), row.onInfo) << row.condition;
  }
}

TEST(ConditionFilter, TheDefaultResultAnswersWhenTheConditionDoesNotHold) {
  ConditionBasedFilter filter;
  // A default-constructed filter starts with the shared null literal as its condition.
  EXPECT_EQ(filter.Condition(), Inkwell::Conditions::ConditionLiteralExpression::Null());
  filter.SetAction(FilterResult::Log);
  filter.SetDefaultFilterResult(FilterResult::Ignore);
  // "message" yields text, not a boolean, so the condition does not hold and the default result
  // Ignore answers.
  filter.SetCondition(Inkwell::Conditions::ConditionParser::ParseExpression("message"));
  EXPECT_EQ(filter.GetFilterResult(*EventAt(0, LogLevel::Info, "text")), FilterResult::Ignore);
  filter.SetCondition(Inkwell::Conditions::ConditionParser::ParseExpression("true"));
  EXPECT_EQ(filter.GetFilterResult(*EventAt(0, LogLevel::Info, "text")), FilterResult::Log);

  // NoFilterConfigured returns one shared instance on every call; its null condition never holds,
  // so it answers Neutral even for Fatal.
  const auto& marker = ConditionBasedFilter::NoFilterConfigured();
  EXPECT_EQ(marker, ConditionBasedFilter::NoFilterConfigured());
  EXPECT_EQ(marker->Condition(), Inkwell::Conditions::ConditionLiteralExpression::Null());
  EXPECT_EQ(marker->GetFilterResult(*EventAt(0, LogLevel::Fatal, "x")), FilterResult::Neutral);
}

TEST(ConditionFilter, AnEvaluationFailureLeavesCheck) {
  InternalLogCapture log(LogLevel::Warn);
  // The condition parses, but "and" applied to the message text fails when it is evaluated.
  auto filter = MakeFilter("when", {{"condition", "true and message"}, {"action", "Ignore"}});
  // Raises matches both the exception's type name and its message text.
  EXPECT_TRUE(Raises({"Inkwell.Conditions.ConditionEvaluationException", "Exception occurred when evaluating condition"},
                     [&] { filter->GetFilterResult(*EventAt(0, LogLevel::Info, "text")); }));
  // The failure is also written to the internal log at Warn or above before the exception escapes.
  EXPECT_TRUE(log.Contains("Exception occurred when evaluating condition"));
}

}  // namespace
}  // namespace TestSupport::FilterTests
