/*
 * Tests ChangeType against tables of cases. One table checks successful conversions between type
 * codes under the invariant and German cultures, another checks the exception type and message of
 * each failure. A final test converts to described types: an enumeration, a nullable, Value,
 * string, Guid and an encoding pointer.
 */
#include "platform/ChangeType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/TypeOf.h"
#include "testing/ExpectedError.h"

namespace ChangeTypeTestTypes {

enum class Level { Trace, Debug, Info, Warn, Error };
// Gives Level the name "Tests.Level" and lists its member names, which the text-to-enumeration and
// enumeration-to-String cases use; by declaration order, Warn is 3 and Error is 4.
PLATFORM_DECLARE_ENUM(Level, "Tests.Level", Trace, Debug, Info, Warn, Error)

}  // namespace ChangeTypeTestTypes

namespace {

using ChangeTypeTestTypes::Level;
using Platform::ChangeType;
using Platform::CultureInfo;
using Platform::Decimal;
using Platform::TypeCode;
using Platform::Value;
using TestSupport::ExpectedError;
using TestSupport::Raises;

// Shorthands for the two cultures the cases use.
const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }
const CultureInfo& German() { return CultureInfo::GetCultureInfo("de"); }

// Each case converts a value to a code under a culture and compares the result with the expected
// value. The list covers ties rounding to even (2.5 to 2, 3.5 to 4, -2.5 to -2) and bool to
// numbers. It also covers numbers and text to bool, text and code points to Char, parsing and
// formatting by culture, enumerations, and null, DBNull and Guid to String or Object.
TEST(ChangeType, ConversionsBetweenCodes) {
  struct Case {
    Value value;
    TypeCode target;
    const CultureInfo& culture;
    Value expected;
  } cases[] = {
      {Value(2.5), TypeCode::Int32, Invariant(), Value(2)},
      {Value(3.5), TypeCode::Int32, Invariant(), Value(4)},
      {Value(-2.5), TypeCode::Int64, Invariant(), Value(int64_t{-2})},
      {Value(2.5f), TypeCode::Byte, Invariant(), Value(uint8_t{2})},
      {Value(Decimal::Parse("2.5", Invariant())), TypeCode::Int32, Invariant(), Value(2)},
      {Value(Decimal::Parse("3.5", Invariant())), TypeCode::Int16, Invariant(), Value(int16_t{4})},
      {Value(int64_t{127}), TypeCode::SByte, Invariant(), Value(int8_t{127})},
      {Value(uint64_t{4000000000}), TypeCode::UInt32, Invariant(), Value(4000000000u)},
      {Value(true), TypeCode::Int32, Invariant(), Value(1)},
      {Value(false), TypeCode::Double, Invariant(), Value(0.0)},
      {Value(true), TypeCode::Decimal, Invariant(), Value(Decimal(1))},
      {Value(0.0), TypeCode::Boolean, Invariant(), Value(false)},
      {Value(std::nan("")), TypeCode::Boolean, Invariant(), Value(true)},
      {Value(-7), TypeCode::Boolean, Invariant(), Value(true)},
      {Value(" tRUe "), TypeCode::Boolean, Invariant(), Value(true)},
      {Value("False"), TypeCode::Boolean, Invariant(), Value(false)},
      {Value("x"), TypeCode::Char, Invariant(), Value(U'x')},
      {Value("\U0001F600"), TypeCode::Char, Invariant(), Value(U'\U0001F600')},
      {Value(65), TypeCode::Char, Invariant(), Value(U'A')},
      {Value(U'A'), TypeCode::Int32, Invariant(), Value(65)},
      {Value(" -12 "), TypeCode::Int16, Invariant(), Value(int16_t{-12})},
      {Value("1,5"), TypeCode::Double, German(), Value(1.5)},
      {Value("1.234,5"), TypeCode::Single, German(), Value(1234.5f)},
      {Value("1,50"), TypeCode::Decimal, German(), Value(Decimal::Parse("1.50", Invariant()))},
      {Value(0.1), TypeCode::Decimal, Invariant(), Value(Decimal::Parse("0.1", Invariant()))},
      {Value(Decimal::Parse("0.1", Invariant())), TypeCode::Double, Invariant(), Value(0.1)},
      {Value(1.5), TypeCode::String, German(), Value("1,5")},
      {Value(true), TypeCode::String, Invariant(), Value("True")},
      {Value(Level::Warn), TypeCode::String, Invariant(), Value("Warn")},
      {Value(Level::Warn), TypeCode::Int64, Invariant(), Value(int64_t{3})},
      {Value(Platform::TimeSpan(0, 1, 0)), TypeCode::String, Invariant(), Value("00:01:00")},
      {Value::DBNull(), TypeCode::String, Invariant(), Value("")},
      {Value(), TypeCode::String, Invariant(), Value()},
      {Value(), TypeCode::Object, Invariant(), Value()},
      {Value(Platform::Guid()), TypeCode::Object, Invariant(), Value(Platform::Guid())},
      {Value(Platform::DateTime(5)), TypeCode::DateTime, Invariant(), Value(Platform::DateTime(5))},
      {Value("2024-01-31 10:20:30"), TypeCode::DateTime, Invariant(), Value(Platform::DateTime(2024, 1, 31, 10, 20, 30))},
      {Value("31.01.2024"), TypeCode::DateTime, German(), Value(Platform::DateTime(2024, 1, 31))},
  };
  // A failure prints the input, the actual result and the expected value.
  for (const Case& c : cases) {
    const Value result = ChangeType(c.value, c.target, c.culture);
    EXPECT_TRUE(result.Equals(c.expected)) << c.value.ToString() << " -> " << result.ToString() << " expected "
                                           << c.expected.ToString();
  }
}

// Each case pairs an input and a target with the exception type name and message it must raise
// under the invariant culture. For example, 2147483647.5 rounds to 2147483648, one past Int32's
// maximum, and NaN never passes a range check.
TEST(ChangeType, FailuresWithTheOriginalTexts) {
  struct Case {
    Value value;
    TypeCode target;
    ExpectedError error;
  } cases[] = {
      {Value(300), TypeCode::Byte, {"System.OverflowException", "Value was either too large or too small for an unsigned byte."}},
      {Value(-1), TypeCode::UInt64, {"System.OverflowException", "Value was either too large or too small for a UInt64."}},
      {Value(2147483647.5), TypeCode::Int32, {"System.OverflowException", "Value was either too large or too small for an Int32."}},
      {Value(std::nan("")), TypeCode::Int64, {"System.OverflowException", "Value was either too large or too small for an Int64."}},
      {Value(1e30), TypeCode::Decimal, {"System.OverflowException", "Value was either too large or too small for a Decimal."}},
      {Value("99999"), TypeCode::Int16, {"System.OverflowException", "Value was either too large or too small for an Int16."}},
      {Value(-1), TypeCode::Char, {"System.OverflowException", "Value was either too large or too small for a character."}},
      {Value("yes"), TypeCode::Boolean, {"System.FormatException", "String 'yes' was not recognized as a valid Boolean."}},
      {Value("ab"), TypeCode::Char, {"System.FormatException", "String must be exactly one character long."}},
      {Value(""), TypeCode::Char, {"System.FormatException", "String must be exactly one character long."}},
      {Value("1.5"), TypeCode::Int32, {"System.FormatException", "Input string was not in a correct format."}},
      {Value(), TypeCode::Int32, {"System.InvalidCastException", "Null object cannot be converted to a value type."}},
      {Value(true), TypeCode::DateTime, {"System.InvalidCastException", "Invalid cast from 'System.Boolean' to 'System.DateTime'."}},
      {Value(true), TypeCode::Char, {"System.InvalidCastException", "Invalid cast from 'System.Boolean' to 'System.Char'."}},
      {Value(1.5), TypeCode::Char, {"System.InvalidCastException", "Invalid cast from 'System.Double' to 'System.Char'."}},
      {Value(U'x'), TypeCode::Double, {"System.InvalidCastException", "Invalid cast from 'System.Char' to 'System.Double'."}},
      {Value(Platform::DateTime(5)), TypeCode::Int32, {"System.InvalidCastException", "Invalid cast from 'System.DateTime' to 'System.Int32'."}},
      {Value("yesterday"), TypeCode::DateTime, {"System.FormatException", "String 'yesterday' was not recognized as a valid DateTime."}},
      {Value::DBNull(), TypeCode::Int32, {"System.InvalidCastException", "Object cannot be cast from DBNull to other types."}},
      {Value(Platform::TimeSpan()), TypeCode::Int64, {"System.InvalidCastException", "Object must implement IConvertible."}},
      {Value(1), TypeCode::DBNull, {"System.InvalidCastException", "Object cannot be cast to DBNull."}},
      {Value(1), TypeCode::Empty, {"System.InvalidCastException", "Object cannot be cast to Empty."}},
  };
  for (const Case& c : cases) {
    // The conversion runs inside a lambda so Raises can catch and compare it; the input's text
    // labels any failure.
    EXPECT_TRUE(Raises(c.error, [&] { (void)ChangeType(c.value, c.target, Invariant()); })) << c.value.ToString();
  }
}

// Conversions to described types. They cover an enumeration from text and from an integer, a
// nullable, Value and string targets, and failures for null to int, text in the wrong case and an
// int with no route to Guid.
TEST(ChangeType, ToTypes) {
  using Platform::TypeOf;
  EXPECT_TRUE(ChangeType(Value("Warn"), TypeOf<Level>(), Invariant()).Equals(Value(Level::Warn)));
  // 4 is the value of Error, the fifth member.
  EXPECT_TRUE(ChangeType(Value(4), TypeOf<Level>(), Invariant()).Equals(Value(Level::Error)));
  // The nullable unwraps to int, whose code rule parses " 5 " despite the spaces.
  EXPECT_TRUE(ChangeType(Value(" 5 "), TypeOf<std::optional<int>>(), Invariant()).Equals(Value(5)));
  EXPECT_TRUE(ChangeType(Value(), TypeOf<std::optional<int>>(), Invariant()).IsNull());
  EXPECT_TRUE(ChangeType(Value(5), TypeOf<Value>(), Invariant()).Equals(Value(5)));
  EXPECT_TRUE(ChangeType(Value(5), TypeOf<std::string>(), Invariant()).Equals(Value("5")));
  // Null to string stays null, while null to int throws below.
  EXPECT_TRUE(ChangeType(Value(), TypeOf<std::string>(), Invariant()).IsNull());
  EXPECT_THROW((void)ChangeType(Value(), TypeOf<int>(), Invariant()), Platform::InvalidCastException);
  // Enumeration text is matched with case: lower-case "warn" raises ArgumentException.
  EXPECT_THROW((void)ChangeType(Value("warn"), TypeOf<Level>(), Invariant()), Platform::ArgumentException);
  // Nothing in the chain converts an int to Guid, so InvalidCastException results.
  EXPECT_THROW((void)ChangeType(Value(5), TypeOf<Platform::Guid>(), Invariant()), Platform::InvalidCastException);
  // A type's conversion hook: Encoding from text is not built in; a registered hook would be asked.
  EXPECT_THROW((void)ChangeType(Value("utf-8"), TypeOf<std::shared_ptr<const Platform::Encoding>>(), Invariant()),
               Platform::InvalidCastException);
}

}  // namespace
