/*
 * Runs condition trees end to end. Each row's text is parsed with a fresh configuration factory,
 * evaluated against two fixed events, and matched against either an expected value or the wrapped
 * evaluation error. Other tests follow the exception chain and the internal-log warnings that
 * nested failures leave, and call the relational Compare directly on pairs of value kinds to pin
 * the promotion order. The rest check the argument errors the node factories raise, and confirm
 * that a configuration scan follows operand properties down to the layouts inside a tree.
 */
#include "logging/conditions/ConditionExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/conditions/ConditionMethods.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ObjectGraphScanner.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Decimal.h"
#include "platform/Exception.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::Conditions {
namespace {

using Platform::Value;
using TestSupport::Raises;

// Every wrapped failure carries this type name and this message, and Raises checks a thrown error
// against both.
constexpr const char* kEvaluationError = "Inkwell.Conditions.ConditionEvaluationException";
constexpr const char* kEvaluationMessage = "Exception occurred when evaluating condition";

class ConditionExpressionTest : public ::testing::Test {
 protected:
  // Each test gets a newly registered library, a new factory and new events, so no parsed tree or
  // log capture carries over between tests.
  void SetUp() override {
    Internal::RegisterLibrary();
    factory_ = std::make_unique<Config::ConfigurationItemFactory>(Config::ServiceRepositoryInternal::Create());
    warnEvent_ = TestSupport::LogEvents::MakeEvent(
        LogLevel::Warn, "Net.Http", "an error here", {},
        std::make_exception_ptr(Platform::InvalidOperationException("connection lost")));
    infoEvent_ = TestSupport::LogEvents::MakeEvent(LogLevel::Info, "Net.Http", "all fine");
  }

  ConditionExpressionPtr Parse(std::string_view text) { return ConditionParser::ParseExpression(text, *factory_); }

  std::unique_ptr<Config::ConfigurationItemFactory> factory_;
  std::shared_ptr<LogEventInfo> warnEvent_;
  std::shared_ptr<LogEventInfo> infoEvent_;
};

// A fixed Warn event of "Net.Http" with the message "an error here" and an exception, and an Info
// event of the same logger without one. Each row gives the value for each event; nullopt marks an
// evaluation error; a row may leave the Warn event out.
TEST_F(ConditionExpressionTest, EvaluatesAgainstEvents) {
  struct Row {
    std::string text;
    std::optional<Value> onWarn;
    std::optional<Value> onInfo;
    bool checkWarn = true;
  };
  // An empty optional, which rows use to expect a ConditionEvaluationException instead of a value.
  const std::optional<Value> error;
  // Worked cases: contains defaults ignoreCase to true, so 'ERROR' matches "an error here", and
  // the text 'no' is not a boolean, so it folds case too. length counts UTF-16 units: "an error
  // here" gives 13 and "all fine" gives 8. 'NaN' becomes a double NaN, which is not equal to 1.5
  // and sorts below it. '2' > '10' holds because texts compare unit by unit. In the last or row
  // the Warn event's left side is true, so message is never read; on Info it is read and fails.
  const Row rows[] = {
      {"level >= LogLevel.Warn and starts-with(logger, 'Net')", Value(true), Value(false)},
      {"'5' == 5", Value(true), Value(true)},
      {"5 == 5.0", Value(true), Value(true)},
      {"level >= 'Warn'", Value(true), Value(false)},
      {"level == null", Value(false), Value(false)},
      {"exception == null", Value(false), Value(true)},
      {"exception != null or false", Value(true), Value(false)},
      {"true and message", error, error},
      {"contains(message, 'ERROR')", Value(true), Value(false)},
      {"contains(message, 'ERROR', false)", Value(false), Value(false)},
      {"contains(message, 'error', false)", Value(true), Value(false)},
      {"contains(message, 'ERROR', 'no')", Value(true), Value(false)},
      {"contains(message, '')", Value(true), Value(true)},
      {"contains(null, 'x')", Value(false), Value(false)},
      {"contains(message, null)", error, error},
      {"starts-with(logger, 'net.')", Value(true), Value(true)},
      {"starts-with(logger, 'net.', false)", Value(false), Value(false)},
      {"ends-with(logger, 'HTTP')", Value(true), Value(true)},
      {"ends-with(logger, 'HTTP', false)", Value(false), Value(false)},
      {"equals(logger, 'net.http')", Value(false), Value(false)},
      {"strequals(logger, 'net.http')", Value(false), Value(false)},
      {"strequals(logger, 'net.http', true)", Value(true), Value(true)},
      {"strequals(logger, 'net.http', false)", Value(false), Value(false)},
      {"equals(null, null) and strequals(null, null, true)", Value(true), Value(true)},
      {"length(message)", Value(13), Value(8)},
      {"length('\xF0\x9F\x98\x80')", Value(2), Value(2)},
      {"length(exception)", std::nullopt, Value(0), false},
      {"true == 'True'", Value(true), Value(true)},
      {"' true ' == true", Value(true), Value(true)},
      {"'NaN' == 1.5", Value(false), Value(false)},
      {"'NaN' < 1.5", Value(true), Value(true)},
      {"1.5 > 'NaN'", Value(true), Value(true)},
      {"2 < 10 and '2' > '10'", Value(true), Value(true)},
      {"'7' == 7.0", Value(true), Value(true)},
      {"2.5 == 2", Value(false), Value(false)},
      {"level == 1.5", error, error},
      {"level > 'Info'", Value(true), Value(false)},
      {"level == 2 or level == 3", Value(true), Value(true)},
      {"'${level}' == 'Warn'", Value(true), Value(false)},
      {"'${logger}|${level}' == 'Net.Http|Info'", Value(false), Value(true)},
      {"'abc' < 'abd' and 'Z' < 'a' and '\xEF\xBD\x81' < '\xF0\x9F\x98\x80'", Value(false), Value(false)},
      {"null < 0 and not (0 < null) and null == null", Value(true), Value(true)},
      {"not (level < LogLevel.Warn) or message", Value(true), error},
      {"-3 < -2.5 and 1.0 >= 1", Value(true), Value(true)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const ConditionExpressionPtr tree = Parse(row.text);
    // check evaluates one event: an expected value must come back equal, and an absent one must
    // raise the wrapped error with the standard message.
    auto check = [&](const LogEventInfo& event, const std::optional<Value>& expected, const char* which) {
      SCOPED_TRACE(which);
      if (expected) {
        try {
          const Value value = tree->Evaluate(event);
          EXPECT_EQ(value, *expected) << value.ToString();
        } catch (...) {
          // An unexpected throw becomes a recorded failure with its message, so the loop still
          // runs the remaining rows.
          ADD_FAILURE() << Platform::ExceptionMessage(std::current_exception());
        }
      } else {
        EXPECT_TRUE(Raises({kEvaluationError, kEvaluationMessage}, [&] { tree->Evaluate(event); }));
      }
    };
    // Rows with checkWarn false skip the Warn event; length(exception) is pinned only for Info,
    // whose null exception gives 0.
    if (row.checkWarn) check(*warnEvent_, row.onWarn, "Warn event");
    check(*infoEvent_, row.onInfo, "Info event");
  }
}

// A failure is wrapped, and written, once per level it passes; the innermost cause stays inside.
TEST_F(ConditionExpressionTest, FailuresAreWrappedAndWrittenOncePerLevel) {
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  // The failure starts in the and node, where message evaluates to text and cannot be taken as a
  // boolean. The and node's Evaluate wraps it, and the not node's Evaluate wraps that wrapper
  // again.
  const ConditionExpressionPtr tree = Parse("not (true and message)");
  std::exception_ptr caught;
  try {
    tree->Evaluate(*infoEvent_);
  } catch (const ConditionEvaluationException&) {
    caught = std::current_exception();
  }
  ASSERT_TRUE(caught);
  std::vector<std::string> chain;
  // Follows InnerException links from the outer wrapper downward, recording each level as type
  // name and message.
  for (std::exception_ptr current = caught; current;) {
    try {
      std::rethrow_exception(current);
    } catch (const Platform::Exception& e) {
      chain.push_back(e.TypeName() + ": " + e.Message());
      current = e.InnerException();
    }
  }
  // Two wrappers over the root cause: chain[0] comes from not, chain[1] from and, and chain[2] is
  // the cast failure.
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], std::string(kEvaluationError) + ": " + kEvaluationMessage);
  EXPECT_EQ(chain[1], std::string(kEvaluationError) + ": " + kEvaluationMessage);
  EXPECT_EQ(chain[2].rfind("System.InvalidCastException: ", 0), 0u) << chain[2];
  // Each wrapping level writes one Warn line, so the two nested levels leave exactly two matching
  // lines.
  std::size_t warnings = 0;
  for (const std::string& line : log.Lines()) {
    if (line.rfind(std::string("Warn ") + kEvaluationMessage, 0) == 0) ++warnings;
  }
  EXPECT_EQ(warnings, 2u) << log.Text();

  // No common type: the message names both value types.
  try {
    // A level and a double have no conversion either way, so the inner message names both full
    // type names.
    Parse("level == 1.5")->Evaluate(*infoEvent_);
    FAIL() << "no failure";
  } catch (const ConditionEvaluationException& e) {
    EXPECT_EQ(Platform::ExceptionMessage(e.InnerException()),
              "Cannot find common type for 'Inkwell.LogLevel' and 'System.Double'.");
  }
}

// Each pair of value kinds the promotion meets: which side converts, or that neither does.
TEST_F(ConditionExpressionTest, RelationalComparisonPromotesByRank) {
  // Captures at Debug because conversions that fail during promotion are written at that level;
  // the final assertion depends on it.
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  const Value level = Value::From(LogLevel::Warn);
  struct Row {
    Value left;
    Value right;
    ConditionRelationalOperator op;
    std::optional<bool> expected;  // nullopt: no common type
  };
  using Op = ConditionRelationalOperator;
  // The lower-ranked side converts to the other side's type when it can; otherwise the other side
  // converts. For example, 2 vs true: the boolean becomes the int32 1, so Equal is false. "x" vs
  // 1: "x" is no number, so 1 becomes the text "1". Warn vs "Verbose": the text does not convert
  // to a level, so Warn becomes text, and 'W' sorts above 'V'.
  const Row rows[] = {
      {Value(int32_t{5}), Value(5.0), Op::Equal, true},  // int32 to double
      {Value(5.0), Value(int32_t{5}), Op::Equal, true},
      {Value(int32_t{3}), Value(int64_t{3}), Op::Equal, true},            // int32 to int64
      {Value(int64_t{4}), Value(Platform::Decimal(4)), Op::Equal, true},  // int64 to decimal
      {Value(2.5f), Value(2.5), Op::Equal, true},                         // single to double
      {Value(true), Value(int32_t{1}), Op::Equal, true},                  // bool to int32
      {Value(int32_t{2}), Value(true), Op::Equal, false},                 // bool 1 vs 2
      {Value("x"), Value(int32_t{1}), Op::Equal, false},                  // text not a number: int32 to text
      {Value("10"), Value(int32_t{9}), Op::Greater, true},                // text to int32
      {level, Value("warn"), Op::Equal, true},                            // text to level
      {level, Value("Verbose"), Op::Greater, true},                       // level to text "Warn" > "Verbose"
      {level, Value(int32_t{3}), Op::Equal, true},                        // level to int32: its ordinal
      {level, Value(1.5), Op::Equal, std::nullopt},                       // neither way
      {level, Value(true), Op::Equal, std::nullopt},                      // neither way
      {Value(Platform::DateTime(2024, 1, 2)), Value("2024-01-02"), Op::Equal, true},  // text to date
      {Value(Platform::DateTime(2024, 1, 2)), Value(1.0), Op::Equal, std::nullopt},
      {Value(), Value(int32_t{0}), Op::Less, true},
      {Value(int32_t{0}), Value(), Op::GreaterOrEqual, true},
      {Value(), Value(), Op::LessOrEqual, true},
      {Value(std::nan("")), Value(std::nan("")), Op::Equal, true},
      {Value(std::nan("")), Value(-1e308), Op::Less, true},
      {Value(Platform::TimeSpan(1)), Value(Platform::TimeSpan(2)), Op::NotEqual, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.left.ToString() + " " + std::to_string(static_cast<int>(row.op)) + " " + row.right.ToString());
    if (row.expected) {
      EXPECT_EQ(ConditionRelationalExpression::Compare(row.left, row.right, row.op), *row.expected);
    } else {
      // A row that fails must name both runtime type names, in the order the values were given.
      EXPECT_TRUE(Raises({kEvaluationError, "Cannot find common type for '" + row.left.GetType()->FullName() +
                                                "' and '" + row.right.GetType()->FullName() + "'."},
                         [&] { ConditionRelationalExpression::Compare(row.left, row.right, row.op); }));
    }
  }
  // Written by the level-versus-true row, where turning the level into a boolean fails before the
  // no-common-type error.
  EXPECT_TRUE(log.Contains("Debug conversion of Warn to System.Boolean failed - ")) << log.Text();
}

TEST_F(ConditionExpressionTest, NodesRefuseMissingPartsWithTheirParameterNames) {
  using M = ConditionMethodExpression;
  const ConditionExpressionPtr one = ConditionLiteralExpression::True();
  auto named = [](const char* name) {
    return TestSupport::ExpectedError{"System.ArgumentNullException",
                                      TestSupport::WithParameter("Value cannot be null.", name)};
  };
  // Each factory checks its inputs before building. An empty function names "method". A null entry
  // names its slot: "methodParameter" for the one-parameter form, Arg1 to Arg3 for the others. Too
  // few entries name "methodParameters", and the many form names "inputParameters".
  EXPECT_TRUE(Raises(named("method"),
                     [&] { M::CreateMethodNoParameters("f", Config::MethodFactory::NoParametersFunction()); }));
  EXPECT_TRUE(Raises(named("methodParameter"), [&] {
    M::CreateMethodOneParameter("f", [](const Value&, const Value& a) { return a; }, {nullptr});
  }));
  EXPECT_TRUE(Raises(named("methodParameterArg2"), [&] {
    M::CreateMethodTwoParameters("f", [](const Value&, const Value& a, const Value&) { return a; }, {one, nullptr});
  }));
  EXPECT_TRUE(Raises(named("methodParameters"), [&] {
    M::CreateMethodThreeParameters("f", [](const Value&, const Value& a, const Value&, const Value&) { return a; },
                                   {one});
  }));
  EXPECT_TRUE(Raises(named("inputParameters"), [&] {
    M::CreateMethodManyParameters(
        "f", [](std::span<const Value>) { return Value(); }, {nullptr}, true);
  }));
  // 9 lies outside the enum, so the constructor refuses it and puts the raw number in the message.
  EXPECT_TRUE(Raises({"System.NotSupportedException", "Relational operator 9 is not supported."},
                     [&] { ConditionRelationalExpression(one, one, static_cast<ConditionRelationalOperator>(9)); }));

  // A no-argument function returning a boolean; the many form gets the event first.
  const auto isWarn = M::CreateMethodNoParameters("is-warn", std::function<bool(const Value&)>([](const Value& event) {
                                                    return event.AsObjectOf<LogEventInfo>()->Level() == LogLevel::Warn;
                                                  }));
  // The no-parameter form passes the boxed event, so the lambda reads the level back through
  // AsObjectOf; ToString prints empty parentheses.
  EXPECT_EQ(isWarn->Evaluate(*warnEvent_), Value(true));
  EXPECT_EQ(isWarn->ToString(), "is-warn()");
  const auto count = M::CreateMethodManyParameters(
      "count",
      [](std::span<const Value> arguments) {
        return Value(arguments.front().AsObjectOf<LogEventInfo>()->LoggerName() + "/" +
                     std::to_string(arguments.size()));
      },
      {one, ConditionLiteralExpression::Null()}, true);
  // withLogEvent puts the event first, followed by True and the null literal's value, so the array
  // holds 3 values and the result is "Net.Http/3". Literals print in their invariant form.
  EXPECT_EQ(count->Evaluate(*infoEvent_), Value("Net.Http/3"));
  EXPECT_EQ(count->ToString(), "count(True, null)");
}

// A scan of the configuration reaches the layouts inside a condition, through every kind of node.
TEST_F(ConditionExpressionTest, ScanReachesTheLayoutsInsideATree) {
  // Each ${...} literal becomes a layout node beneath not, relational, or, and, and method nodes.
  // The scan reaches all three layouts only through the operand properties registered in
  // DescribeConditions.
  const ConditionExpressionPtr tree =
      Parse("not ('${level}' == 'Warn') or contains('${logger}', 'x') and '${message}' != ''");
  const auto layouts =
      Config::ObjectGraphScanner::FindReachableObjects<Layouts::SimpleLayout>(*factory_, false, {tree});
  std::vector<std::string> texts;
  for (const auto& layout : layouts) texts.push_back(layout->Text());
  EXPECT_EQ(texts, (std::vector<std::string>{"${level}", "${logger}", "${message}"}));
}

}  // namespace
}  // namespace Inkwell::Conditions
