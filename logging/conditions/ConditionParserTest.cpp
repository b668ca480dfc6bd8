/*
 * Checks ConditionParser end to end. Each test registers the library and builds a fresh item
 * factory carrying a variable-count method "between", then parses text and compares the tree's
 * text form or the exact error type, message and inner message. Other tests cut raw text with the
 * tokenizer and probe each nesting limit at its boundary. Further tests parse conditions in place
 * inside layout options, through a test renderer registered once in the type registry, and convert
 * condition-typed settings from text.
 */
#include "logging/conditions/ConditionParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/PropertyHelper.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/SimpleStringReader.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::Conditions {
namespace {

using Platform::Value;
using TestSupport::ExpectedError;
using TestSupport::Raises;

// The type name Raises matches for the parser's own failures.
constexpr const char* kParseError = "Inkwell.Conditions.ConditionParseException";
constexpr const char* kTooDeep = "Condition nested too deeply: more than 100 levels";

// A count of zero or less gives empty text.
std::string Repeat(std::string_view part, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += part;
  return text;
}

// Parens(2) is "((true))"; only DepthGuard limits these, as parentheses add no tree height.
std::string Parens(int count) { return Repeat("(", count) + "true" + Repeat(")", count); }
std::string Negations(int count) { return Repeat("not ", count) + "true"; }
// Uses terms - 1 operators: AndChain(3) is "true and true and true", so AndChain(101) builds a
// chain 100 nodes high.
std::string AndChain(int terms) { return "true" + Repeat(" and true", terms - 1); }
// Calls(2) is "length(length('x'))", one argument list per level.
std::string Calls(int count) { return Repeat("length(", count) + "'x'" + Repeat(")", count); }

class ConditionParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Internal::RegisterLibrary();
    factory_ = std::make_unique<Config::ConfigurationItemFactory>(Config::ServiceRepositoryInternal::Create());
    // A function with a variable argument count, 2 to 3 arguments.
    factory_->ConditionMethodFactory().RegisterManyParameters(
        "between", [](std::span<const Value> arguments) { return Value(static_cast<int32_t>(arguments.size())); }, 2, 3,
        false);
  }

  // Goes through the fixture's factory so "between" resolves.
  ConditionExpressionPtr Parse(std::string_view text) { return ConditionParser::ParseExpression(text, *factory_); }

  std::unique_ptr<Config::ConfigurationItemFactory> factory_;
};

// Text to the tree's text form, or to the exact error (and the inner one, where there is one).
TEST_F(ConditionParserTest, ParsesTextIntoTreesOrExactErrors) {
  // Only one of treeText and error applies to a row; innerMessage is checked only with an error.
  struct Row {
    std::string text;
    std::string treeText;                               // when it parses
    std::optional<ExpectedError> error = std::nullopt;  // when it fails
    std::optional<std::string> innerMessage = std::nullopt;
  };
  auto fails = [](std::string text, const char* type, std::string message,
                  std::optional<std::string> inner = std::nullopt) {
    return Row{std::move(text), "", ExpectedError{type, std::move(message)}, std::move(inner)};
  };
  // Covers case-insensitive keywords while method names keep their spelling. It also covers "="
  // and "<>" printed as "==" and "!=", and binding tighter than or, and doubled quotes. Each error
  // source appears: tokenizer, number parsing, log level names and method resolution.
  const Row rows[] = {
      {"level >= LogLevel.Warn and starts-with(logger, 'Net')", "((level >= Warn) and starts-with(logger, 'Net'))"},
      {"LEVEL >= LOGLEVEL.WARN AND STARTS-WITH(LOGGER, 'Net')", "((level >= Warn) and STARTS-WITH(logger, 'Net'))"},
      {"Level >= LogLevel.warn And starts-with(Logger,'Net')", "((level >= Warn) and starts-with(logger, 'Net'))"},
      {"'it''s'", "'it's'"},
      {"''", "''"},
      {"not not true", "(not (not True))"},
      {"!(level == LogLevel.Info)", "(not (level == Info))"},
      {"not (level == LogLevel.Debug)", "(not (level == Debug))"},
      {"-5", "-5"},
      {"1.5", "1.5"},
      {"level < 3 or level <> 2 && message != 'x'", "((level < 3) or ((level != 2) and (message != 'x')))"},
      {"level <= 1 OR level > 2 or level = 3", "(((level <= 1) or (level > 2)) or (level == 3))"},
      {"exception == null and true != false", "((exception == null) and (True != False))"},
      {"message == '${logger}'", "(message == '${logger}')"},
      {"'\xF0\x9F\x98\x80' == message", "('\xF0\x9F\x98\x80' == message)"},
      {"between(1, 2)", "between(1, 2)"},
      {"between(1, 2, 3)", "between(1, 2, 3)"},
      fails("1 == 1 == 1", kParseError, "Unexpected token: =="),
      fails("- x", kParseError, "Number expected, got Keyword"),
      fails("1.2.3", "System.FormatException", "Input string was not in a correct format."),
      fails("-2147483648", "System.OverflowException", "Value was either too large or too small for an Int32."),
      fails("&", kParseError, "Expected '&&' but got '&'"),
      fails("a | b", kParseError, "Expected '||' but got '|'"),
      fails("#", kParseError, "Invalid punctuation: #"),
      fails("message == 'abc", kParseError, "String literal is missing a closing quote character."),
      fails("LogLevel.Verbose", "System.ArgumentException", "Unknown log level: Verbose (Parameter 'levelName')"),
      fails("LogLevel 5", kParseError, "Expected token of type: Dot, got Number (5)."),
      fails("LogLevel.'Warn'", kParseError, "Identifier expected"),
      fails("level ==", kParseError, "Unexpected token: "),
      fails("somename", kParseError, "Unexpected token: "),
      fails("(true", kParseError, "Expected token of type: RightParen, got EndOfInput ()."),
      fails("\xF0\x9F\x98\x80", kParseError, "Invalid token: \xF0\x9F\x98\x80"),
      fails("message == \xC2\xA7", kParseError, "Invalid token: \xC2\xA7"),
      fails("nosuch(1)", kParseError, "Cannot resolve function 'nosuch'", "Unknown condition method 'nosuch'"),
      fails("between(1)", kParseError, "Cannot resolve function 'between'",
            "Condition method 'between' requires minimum 2 parameters, but passed 1."),
      fails("between(1, 2, 3, 4)", kParseError, "Cannot resolve function 'between'",
            "Condition method 'between' requires maximum 3 parameters, but passed 4."),
  };
  // Captures Warn and above so the method-resolution warning can be checked after the loop.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    if (!row.error) {
      EXPECT_EQ(Parse(row.text)->ToString(), row.treeText);
      continue;
    }
    EXPECT_TRUE(Raises(*row.error, [&] { Parse(row.text); }));
    // Parses again to reach the inner exception; each row with an inner message throws
    // ConditionParseException, which the catch receives.
    if (row.innerMessage) {
      try {
        Parse(row.text);
      } catch (const ConditionParseException& e) {
        EXPECT_EQ(Platform::ExceptionMessage(e.InnerException()), *row.innerMessage);
      }
    }
  }
  // Only the nosuch row is checked for its warning.
  EXPECT_TRUE(log.Contains("Warn Failed to resolve condition method: 'nosuch'")) << log.Text();
}

// Every operator and punctuation mark, with the value each token keeps; then the end, past which
// nothing reads.
TEST_F(ConditionParserTest, TokenizerCutsOperatorsNumbersTextsAndKeywords) {
  // Each operator and mark appears once. After them come a number with two dots, a quoted text
  // with a doubled quote, a keyword with a hyphen, non-ASCII bytes, and trailing whitespace.
  Internal::SimpleStringReader reader(
      "<> <= >= < > != ! == = && || - . , ( ) 1.2.3 '\xC3\xA9''x' _a-b9 \xD9\xA3\xD9\xA4 \t\n");
  ConditionTokenizer tokenizer(reader);
  std::string seen;
  while (!tokenizer.IsEndOfInput()) {
    seen += ToString(tokenizer.TokenType()) + "(" + tokenizer.TokenValue() + ") ";
    tokenizer.GetNextToken();
  }
  // Values stay raw: the string token keeps its quotes and doubled quote, "1.2.3" is one Number
  // token, and "=" and "<>" share types with "==" and "!=".
  EXPECT_EQ(seen,
            "NotEqual(<>) LessThanOrEqualTo(<=) GreaterThanOrEqualTo(>=) LessThan(<) GreaterThan(>) NotEqual(!=) "
            "Not(!) EqualTo(==) EqualTo(=) And(&&) Or(||) Minus(-) Dot(.) Comma(,) LeftParen(() RightParen()) "
            "Number(1.2.3) String('\xC3\xA9''x') Keyword(_a-b9) Number(\xD9\xA3\xD9\xA4) ");
  // Once at the end, another advance throws instead of yielding a token.
  EXPECT_TRUE(Raises({kParseError, "Cannot read past end of stream."}, [&] { tokenizer.GetNextToken(); }));
  EXPECT_EQ(ToString(ConditionTokenType::Ampersand), "Ampersand");
  // Pins the enumerator's number as well as its name.
  EXPECT_EQ(static_cast<int>(ConditionTokenType::Ampersand), 26);
}

// Nesting is bounded: parentheses, negations and argument lists at most 100 deep, trees at most 100
// high; far deeper text fails cleanly instead of exhausting the stack.
TEST_F(ConditionParserTest, RefusesNestingBeyondOneHundredLevels) {
  struct Row {
    std::string name;
    std::string text;
    bool parses;
  };
  // Each limit is probed at its boundary pair, then with 100000-fold inputs that must fail with
  // the same error. The or chain shows or is bounded like and.
  const Row rows[] = {
      {"100 parentheses", Parens(100), true},
      {"101 parentheses", Parens(101), false},
      {"100 negations", Negations(100), true},
      {"101 negations", Negations(101), false},
      {"and chain of 101 terms", AndChain(101), true},
      {"and chain of 102 terms", AndChain(102), false},
      {"100 nested calls", Calls(100), true},
      {"101 nested calls", Calls(101), false},
      {"100000 parentheses", Repeat("(", 100000), false},
      {"100000 negations", Negations(100000), false},
      {"and chain of 100000 terms", AndChain(100000), false},
      {"or chain of 102 terms", "true" + Repeat(" or true", 101), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.parses) {
      ConditionExpressionPtr tree = Parse(row.text);
      // 100 parentheses around a leaf leave height 0; 100 negations, 100 and operators or 100
      // calls give height 100.
      EXPECT_EQ(tree->Height(), row.name == "100 parentheses" ? 0 : 100);
      // A tree of the largest allowed height must convert to text without throwing.
      EXPECT_NO_THROW(tree->ToString());
    } else {
      EXPECT_TRUE(Raises({kParseError, kTooDeep}, [&] { Parse(row.text); }));
    }
  }
  // The count belongs to the parse: the same thread parses a deep condition again afterwards.
  EXPECT_EQ(Parse(Parens(100))->ToString(), "True");
}

// Inside a layout option the condition ends at the ':' or '}' that follows it, left unread.
TEST_F(ConditionParserTest, StopsAtColonOrBraceOutsideQuotedText) {
  // The first terminator carries a further option, which must stay for the layout parser.
  for (const std::string terminator : {":inner=${message}}", "}"}) {
    // The ':' and '}' inside the quotes belong to the string token and do not end the condition.
    Internal::SimpleStringReader reader("level >= LogLevel.Warn and message == 'a:b}'" + terminator);
    ConditionParser parser(reader, *factory_);
    EXPECT_EQ(parser.ParseBooleanOr()->ToString(), "((level >= Warn) and (message == 'a:b}'))");
    // The reader's position proves the terminator was left unread.
    EXPECT_EQ(reader.Text().substr(static_cast<std::size_t>(reader.Position())), terminator);
  }
}

// Condition-typed settings convert from text through the parser.
TEST_F(ConditionParserTest, ConditionTypedSettingsConvertFromText) {
  const std::optional<Value> converted = Config::PropertyConversionMapper::Instance().TryConvert(
      Platform::TypeOf<ConditionExpression>(), "level >= LogLevel.Warn", *factory_);
  ASSERT_TRUE(converted);
  ASSERT_NE(converted->AsObjectOf<ConditionExpression>(), nullptr);
  EXPECT_EQ(converted->AsObjectOf<ConditionExpression>()->ToString(), "(level >= Warn)");
  // The parse error passes out of TryConvert instead of giving an empty result.
  EXPECT_TRUE(Raises({kParseError, "Unexpected token: )"}, [&] {
    Config::PropertyConversionMapper::Instance().TryConvert(Platform::TypeOf<ConditionExpression>(), "true)",
                                                            *factory_);
  }));
}

// A renderer with a condition-typed option: "yes" when it holds, "no" when not, "unset" without one.
class TestWhenRenderer : public LayoutRenderers::LayoutRenderer {
 public:
  ConditionExpressionPtr when_;
  std::string ToString() const override { return when_ ? "test-when[" + when_->ToString() + "]" : "test-when"; }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override {
    // Only a result equal to Value(true) renders "yes"; any other value, boolean or not, renders
    // "no".
    builder += !when_ ? "unset" : when_->Evaluate(logEvent) == Value(true) ? "yes" : "no";
  }
};

void RegisterTestWhenRenderer() {
  // Registers the module once, however often this is called.
  static std::once_flag once;
  std::call_once(once, [] {
    Platform::ModuleBuilder module("TestSupport.Conditions", "1.0.0.0");
    module.Class<TestWhenRenderer>("TestSupport.Conditions.TestWhenRenderer")
        .Base<LayoutRenderers::LayoutRenderer>()
        .Attribute(std::string(LayoutRenderers::kRendererNameAttribute), {Value("test-when")})
        .Property("When", &TestWhenRenderer::when_);
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// "${name:option=condition}" parses the condition in place; it ends at the next ':' or '}', and
// a condition inside a quoted layout inside a condition goes on counting from the outer level.
TEST_F(ConditionParserTest, ConditionOptionsOfLayoutsParseInPlace) {
  // The type registry gives the renderer its When property; the factory registration lets
  // "${test-when...}" resolve.
  RegisterTestWhenRenderer();
  factory_->GetLayoutRendererFactory().RegisterType<TestWhenRenderer>("test-when");
  // The message holds a ':' to match the quoted text inside the option.
  const auto warn = TestSupport::LogEvents::MakeEvent(LogLevel::Warn, "Net.Http", "a:b");
  const auto info = TestSupport::LogEvents::MakeEvent(LogLevel::Info, "Net.Http", "a:b");

  // In the first renderer the quoted 'a:b' does not end the condition. The second sets when twice
  // and renders "yes" for both events, so the later setting holds.
  const auto layout = Layouts::Layout::FromString(
      "${test-when:when=level >= LogLevel.Warn and message == 'a:b'}|${test-when:when=false:when=true}|${level}",
      factory_.get());
  EXPECT_EQ(layout->Render(*warn), "yes|yes|Warn");
  EXPECT_EQ(layout->Render(*info), "no|yes|Info");

  // A condition holding a layout whose option holds a condition.
  const ConditionExpressionPtr nested = Parse("'${test-when:when=not (level < LogLevel.Warn)}' == 'yes'");
  // The tree text keeps the quoted layout's source as written.
  EXPECT_EQ(nested->ToString(), "('${test-when:when=not (level < LogLevel.Warn)}' == 'yes')");
  EXPECT_EQ(nested->Evaluate(*warn), Value(true));
  EXPECT_EQ(nested->Evaluate(*info), Value(false));

  // 60 outer parentheses leave the inner condition room for 40 more: 40 parse, 41 do not (the
  // layout parser reports it and leaves the option unset).
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  // Every outer parenthesis is a held DepthGuard when the quoted layout is parsed, so the inner
  // parser starts at depth 60.
  auto outerAround = [](int inner) {
    return Repeat("(", 60) + "'${test-when:when=" + Parens(inner) + "}'" + Repeat(")", 60);
  };
  // The quoted layout is the whole tree, so evaluation returns its rendered text; 60 + 40 reaches
  // exactly 100 levels.
  EXPECT_EQ(Parse(outerAround(40))->Evaluate(*info), Value("yes"));
  EXPECT_FALSE(log.Contains(kTooDeep)) << log.Text();
  // The 41st inner parenthesis passes the limit. The layout parser reports it and leaves when_
  // unset, while the outer parse still succeeds.
  EXPECT_EQ(Parse(outerAround(41))->Evaluate(*info), Value("unset"));
  EXPECT_TRUE(log.Contains("cannot parse ConditionExpression for property 'when='. Error: " + std::string(kTooDeep)))
      << log.Text();
}

}  // namespace
}  // namespace Inkwell::Conditions
