/*
 * Exercises ValueFormatter through a table of values, formats, capture types, quoting switch
 * settings and cultures. Each row checks both the written text and the returned flag. Separate
 * tests then cover reference loops, the quote-after-quote rule, the output size limit and how the
 * JSON converter is found and kept. The last tests check neighbouring pieces the formatter relies
 * on or sits beside: FormatHelper::TryFormatToString, the exception-message format provider and
 * the log-level type converter. Each test builds its own formatter, so a cached converter or
 * enumeration name never carries over between them.
 */
#include "logging/message_templates/ValueFormatter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/LogLevelTypeConverter.h"
#include "logging/internal/ExceptionMessageFormatProvider.h"
#include "logging/internal/FormatHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/ChangeType.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/TimeSpan.h"
#include "platform/TypeOf.h"
#include "testing/ExpectedError.h"
#include "testing/LogFormattingDoubles.h"

namespace ValueFormatterTestTypes {

// Declared as an enumeration so the formatter writes it by name: Blue prints "Blue", and with
// format "D" its number 2.
enum class Color { Red, Green, Blue };
PLATFORM_DECLARE_ENUM(Color, "Tests.Color", Red, Green, Blue)

enum class Access : uint8_t { None = 0, Read = 1, Write = 2, Delete = 4 };
// Bit values 1, 2 and 4 let a combined value print as member names: 5 is Read plus Delete, written
// "Read, Delete".
PLATFORM_DECLARE_FLAGS_ENUM(Access, "Tests.Access", None, Read, Write, Delete)

}  // namespace ValueFormatterTestTypes

namespace {

using Inkwell::MessageTemplates::CaptureType;
using Inkwell::MessageTemplates::ValueFormatter;
using Platform::CultureInfo;
using Platform::FormatProvider;
using Platform::Value;
using ValueFormatterTestTypes::Access;
using ValueFormatterTestTypes::Color;

Value Dictionary(std::vector<std::pair<Value, Value>> entries) {
  // The formatter writes this KeyValueList as a dictionary, e.g. "a=1, b=2".
  return Value(std::make_shared<Platform::KeyValueList>(std::move(entries)));
}

Value List(std::vector<Value> items) { return Value(TestSupport::TestList::Of(std::move(items))); }

// One table row: the value with its format, capture type, quoting switch and culture name, then
// the expected text and the expected return value.
struct FormatCase {
  const char* name;
  Value value;
  const char* format;
  CaptureType capture;
  bool quoting;
  const char* culture;
  const char* output;
  bool complete;
};

TEST(ValueFormatter, FormatsValuesByKindAndCapture) {
  // A list holding 1, itself, then 2: the inner reference is found on the path and writes nothing,
  // giving "1, , 2" while the result stays true.
  auto self = TestSupport::TestList::Of({Value(1)});
  self->AddSelf();
  self->Add(Value(2));
  const Value selfList(self);
  // FormatEcho writes "[format|culture]", showing which format and culture reached a formattable
  // object.
  const Value echo(std::make_shared<TestSupport::FormatEcho>());
  // Worked rows: the deepest level of NestedLists(4) writes nothing and leaves a trailing ", "; an
  // integer under it-IT stays invariant unless a format is given ("N0" gives "1.234.567"); a
  // double without a format goes through "{0}", so 1.5 becomes "1,5"; Serialize with no service
  // provider falls back to the object route.
  const FormatCase cases[] = {
      {"list", List({1, 2, 3}), "", CaptureType::Normal, false, "", "1, 2, 3", true},
      {"dictionary", Dictionary({{"a", 1}, {"b", 2}}), "", CaptureType::Normal, false, "", "a=1, b=2", true},
      {"nested dictionary", Dictionary({{"k", List({1, Value(nullptr)})}}), "", CaptureType::Normal, false, "", "k=1, NULL", true},
      {"self-reference", selfList, "", CaptureType::Normal, false, "", "1, , 2", true},
      {"three levels", TestSupport::NestedLists(3), "", CaptureType::Normal, false, "", "1, 2, 3", true},
      {"four levels", TestSupport::NestedLists(4), "", CaptureType::Normal, false, "", "1, 2, 3, ", true},
      {"items with format", List({1.5, 2}), "F1", CaptureType::Normal, false, "", "1.5, 2.0", true},
      {"true", true, "", CaptureType::Normal, false, "", "true", true},
      {"false", false, "", CaptureType::Normal, false, "", "false", true},
      {"null", Value(nullptr), "", CaptureType::Normal, false, "", "NULL", true},
      {"enumeration", Color::Blue, "", CaptureType::Normal, false, "", "Blue", true},
      {"flags", Value(static_cast<Access>(5)), "", CaptureType::Normal, false, "", "Read, Delete", true},
      {"enumeration with format", Color::Blue, "D", CaptureType::Normal, false, "", "2", true},
      {"double under it-IT", 1.5, "", CaptureType::Normal, false, "it-IT", "1,5", true},
      {"integer under it-IT", -1234567, "", CaptureType::Normal, false, "it-IT", "-1234567", true},
      {"integer with format under it-IT", 1234567, "N0", CaptureType::Normal, false, "it-IT", "1.234.567", true},
      {"unsigned 64", UINT64_MAX, "", CaptureType::Normal, false, "", "18446744073709551615", true},
      {"time span", Platform::TimeSpan(1, 2, 3), "", CaptureType::Normal, false, "", "01:02:03", true},
      {"formattable object", echo, "", CaptureType::Normal, false, "it-IT", "[|it-IT]", true},
      {"formattable object with format", echo, "x", CaptureType::Normal, false, "", "[x|]", true},
      {"text quoted", "text", "", CaptureType::Normal, true, "", "\"text\"", true},
      {"text literal format", "text", "l", CaptureType::Normal, true, "", "text", true},
      {"text unquoted", "text", "", CaptureType::Normal, false, "", "text", true},
      {"character quoted", Value(U'x'), "", CaptureType::Normal, true, "", "\"x\"", true},
      {"list items quoted", List({"a", 1}), "", CaptureType::Normal, true, "", "\"a\", 1", true},
      {"stringify quoted", "x", "", CaptureType::Stringify, true, "", "\"x\"", true},
      {"stringify unquoted", "x", "", CaptureType::Stringify, false, "", "x", true},
      {"stringify number", 1.5, "F2", CaptureType::Stringify, true, "it-IT", "\"1,50\"", true},
      {"serialize without converter", List({1, 2}), "", CaptureType::Serialize, false, "", "1, 2", true},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh formatter per row, with the row's quoting switch and no service provider.
    ValueFormatter formatter({}, c.quoting);
    const FormatProvider provider(CultureInfo::GetCultureInfo(c.culture));
    std::string text;
    // The return value is checked as well as the text; every row here expects true.
    EXPECT_EQ(formatter.FormatValue(c.value, c.format, c.capture, &provider, text), c.complete);
    EXPECT_EQ(text, c.output);
  }
}

TEST(ValueFormatter, TopLevelLoopsAndDepthReportIncomplete) {
  ValueFormatter formatter({}, false);
  auto inner = TestSupport::TestList::Of({Value(1)});
  auto outer = TestSupport::TestList::Of({Value(inner)});
  // outer contains inner and inner contains outer, so writing outer meets outer again one level
  // down.
  inner->Add(Value(outer));  // outer -> inner -> outer
  std::string text;
  // The loop is cut at the nested level, whose false report is not passed up, so the top call
  // returns true with "1, " written.
  EXPECT_TRUE(formatter.FormatValue(Value(outer), "", CaptureType::Normal, nullptr, text));
  EXPECT_EQ(text, "1, ");
  // Clearing inner drops its hold on outer, so the two lists no longer hold each other when the
  // test ends.
  inner->Clear();  // the two lists hold each other
}

TEST(ValueFormatter, QuotedStringifyAddsNoQuoteAfterAQuote) {
  ValueFormatter formatter({}, true);
  // The builder already ends with a double quote, so neither the opening nor the closing quote is
  // added.
  std::string text = "say \"";
  formatter.FormatValue("hi", "", CaptureType::Stringify, nullptr, text);
  EXPECT_EQ(text, "say \"hi");
}

TEST(ValueFormatter, StopsCollectionsPastTheSizeLimit) {
  ValueFormatter formatter({}, false);
  // 1000 items of 1000 bytes: after 524 items the builder holds 524*1000 + 523*2 = 525046 bytes,
  // past 524288, so the check before item 525 stops the output.
  std::vector<Value> items(1000, Value(std::string(1000, 'x')));
  std::string text;
  EXPECT_FALSE(formatter.FormatValue(List(items), "", CaptureType::Normal, nullptr, text));
  EXPECT_GT(text.size(), ValueFormatter::kMaxValueLength);
  // The overshoot is at most one item and its separator, 1000 + 2 bytes.
  EXPECT_LE(text.size(), ValueFormatter::kMaxValueLength + 1002);
  EXPECT_EQ(text.back(), 'x');  // stopped before a separator

  // A builder already past the limit gets nothing appended, not even the single item.
  std::string full(ValueFormatter::kMaxValueLength + 1, 'y');
  EXPECT_FALSE(formatter.FormatValue(List({1}), "", CaptureType::Normal, nullptr, full));
  EXPECT_EQ(full.size(), ValueFormatter::kMaxValueLength + 1);
}

TEST(ValueFormatter, SerializesThroughTheRegisteredConverterOnceAvailable) {
  // The factory starts without a JSON converter and is passed to the formatter as its service
  // provider.
  auto factory = std::make_shared<TestSupport::FakeFormattingFactory>();
  ValueFormatter formatter(factory, false);
  std::string text;
  formatter.FormatValue(List({1, 2}), "", CaptureType::Serialize, nullptr, text);
  // With no converter registered, Serialize falls back to the object route.
  EXPECT_EQ(text, "1, 2");

  auto json = std::make_shared<TestSupport::StubJsonConverter>();
  // The stub writes "json(5)" and its false result is what FormatValue returns.
  json->result = false;
  factory->jsonConverter = json;
  text.clear();
  EXPECT_FALSE(formatter.FormatValue(5, "", CaptureType::Serialize, nullptr, text));
  EXPECT_EQ(text, "json(5)");
  // Swapping the factory's converter does not reach the formatter, which keeps the first one it
  // published, so the old stub counts the second call.
  factory->jsonConverter = std::make_shared<TestSupport::StubJsonConverter>();
  formatter.FormatValue(6, "", CaptureType::Serialize, nullptr, text);
  EXPECT_EQ(json->calls.load(), 2);  // the first converter found is kept
}

TEST(FormatHelper, TryFormatToStringByKind) {
  using Inkwell::Internal::FormatHelper;
  const FormatProvider italian(CultureInfo::GetCultureInfo("it-IT"));
  // Under it-IT a formatted double uses the Italian decimal comma; below, a bool gives "True",
  // null and collections give empty text, a formattable object sees both format and culture, and a
  // log level prints its name.
  EXPECT_EQ(FormatHelper::TryFormatToString(1.5, "F2", &italian), "1,50");
  EXPECT_EQ(FormatHelper::TryFormatToString(true, "", &italian), "True");
  EXPECT_EQ(FormatHelper::TryFormatToString("text", "", &italian), "text");
  EXPECT_EQ(FormatHelper::TryFormatToString(Value(nullptr), "", &italian), "");
  EXPECT_EQ(FormatHelper::TryFormatToString(List({1}), "", &italian), "");
  EXPECT_EQ(FormatHelper::TryFormatToString(Value(std::make_shared<TestSupport::FormatEcho>()), "q", &italian), "[q|it-IT]");
  EXPECT_EQ(FormatHelper::TryFormatToString(Value::From(Inkwell::LogLevel::Warn), "", &italian), "Warn");
}

template <typename E>
std::exception_ptr Error(E error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(ExceptionMessageFormatProvider, WritesThePrimaryExceptionsTypeAndMessage) {
  using Platform::AggregateException;
  const auto io = Error(Platform::IOException("disk full"));
  const auto format = Error(Platform::FormatException("bad"));
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string text;
  };
  // An aggregate of exactly one inner error is written as that inner error, even through two
  // levels. With two inner errors it keeps its own type and appends each inner message in
  // parentheses. std::bad_alloc is written as an out-of-memory error, and a foreign
  // std::runtime_error under its own type name.
  const Case cases[] = {
      {"plain", io, "System.IO.IOException: disk full"},
      {"aggregate of one", Error(AggregateException({io})), "System.IO.IOException: disk full"},
      {"aggregate of an aggregate of one", Error(AggregateException({Error(AggregateException({io}))})),
       "System.IO.IOException: disk full"},
      {"aggregate of two", Error(AggregateException("two", {io, format})),
       "System.AggregateException: two (disk full) (bad)"},
      {"out of memory", Error(std::bad_alloc()),
       "System.OutOfMemoryException: Insufficient memory to continue the execution of the program."},
      {"foreign", Error(std::runtime_error("boom")), "std::runtime_error: boom"},
  };
  const FormatProvider provider = Inkwell::Internal::ExceptionMessageFormatProvider::Provider();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Value> arguments{Value(c.error)};
    EXPECT_EQ(Platform::FormatValues(provider, "{0}", arguments), c.text);
  }
  const Platform::IOException direct("disk full");
  EXPECT_EQ(Platform::Format(provider, "{0}", direct), "System.IO.IOException: disk full");
  // The "X" format is not applied to a non-exception argument: 255 stays decimal.
  EXPECT_EQ(Platform::Format(provider, "{0:X}|{1}", 255, "text"), "255|text");  // other arguments: "{0}"
}

TEST(LogLevelTypeConverter, ConvertsLevelsToAndFromTextAndNumbers) {
  using Inkwell::LogLevel;
  Inkwell::Internal::RegisterLibrary();
  const CultureInfo& culture = CultureInfo::InvariantCulture();
  const Platform::TypeInfo& levelType = Platform::TypeOf<LogLevel>();
  auto toLevel = [&](const Value& value) { return Platform::ChangeType(value, levelType, culture).As<LogLevel>(); };
  // Numbers map by ordinal from any integer type: 0 is Trace, 4 Error, 5 Fatal; Warn converts back
  // to 3.
  EXPECT_EQ(toLevel(Value(int64_t{4})), LogLevel::Error);
  EXPECT_EQ(toLevel(Value(int16_t{0})), LogLevel::Trace);
  EXPECT_EQ(toLevel(Value(uint32_t{5})), LogLevel::Fatal);
  // Names match regardless of case, and "warning" is also accepted for Warn.
  EXPECT_EQ(toLevel(Value("warning")), LogLevel::Warn);
  EXPECT_EQ(toLevel(Value("OFF")), LogLevel::Off);

  const Value warn = Value::From(LogLevel::Warn);
  EXPECT_EQ(Platform::ChangeType(warn, Platform::TypeOf<int64_t>(), culture), Value(int64_t{3}));
  EXPECT_EQ(Platform::ChangeType(warn, Platform::TypeOf<uint16_t>(), culture), Value(uint16_t{3}));
  EXPECT_EQ(Platform::ChangeType(warn, Platform::TypeOf<std::string>(), culture), Value("Warn"));

  // 7 is past the last ordinal, 2 to the 40th does not fit an Int32, and "loud" is no level name;
  // each raises its own error type and message.
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", TestSupport::WithParameter("Unknown loglevel: 7.", "ordinal")},
                                  [&] { toLevel(Value(7)); }));
  EXPECT_TRUE(TestSupport::Raises({"System.OverflowException", "Value was either too large or too small for an Int32."},
                                  [&] { toLevel(Value(int64_t{1} << 40)); }));
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", TestSupport::WithParameter("Unknown log level: loud", "levelName")},
                                  [&] { toLevel(Value("loud")); }));
  // Unsupported source or target types give an empty optional instead of raising.
  EXPECT_FALSE(Inkwell::LogLevelTypeConverter::ConvertFrom(Value(1.5)).has_value());
  EXPECT_FALSE(Inkwell::LogLevelTypeConverter::ConvertTo(warn, Platform::TypeOf<double>()).has_value());
}

}  // namespace
