/*
 * Checks the Decimal value type through its public surface: parsing text under the invariant and a
 * German culture, formatting with standard and custom format strings, comparison and hashing by
 * value, and conversion to and from double and float. Parsing keeps the scale it was given and
 * rounds digits past 28 decimal places half to even. Formatting with a precision rounds halves
 * away from zero. Each test pins these two rules side by side, along with the exceptions raised
 * for malformed text and for values out of range.
 */
#include "platform/Decimal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"

namespace {

using Platform::CultureInfo;
using Platform::Decimal;

const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }
const CultureInfo& German() { return CultureInfo::GetCultureInfo("de"); }

// Parses under the invariant culture, so '.' is the decimal separator and ',' a group separator;
// it throws on bad text just as Parse does.
Decimal D(const char* text) { return Decimal::Parse(text, Invariant()); }

TEST(Decimal, ParseKeepsTheScaleAndRoundsOffWhatDoesNotFit) {
  struct Case {
    const char* text;
    const CultureInfo& culture;
    const char* expected;  // invariant text of the result
  } cases[] = {
      {"2.0", Invariant(), "2.0"},
      {" -0.50 ", Invariant(), "-0.50"},
      {"1,234.5", Invariant(), "1234.5"},
      {"1.234,5", German(), "1234.5"},
      {"5-", Invariant(), "-5"},
      {"+.5", Invariant(), "0.5"},
      {"0.00", Invariant(), "0.00"},
      {"79228162514264337593543950335", Invariant(), "79228162514264337593543950335"},
      {"7.9228162514264337593543950335", Invariant(), "7.9228162514264337593543950335"},
      {"0.00000000000000000000000000015", Invariant(), "0.0000000000000000000000000002"},  // 28 places, half to even
      {"0.00000000000000000000000000025", Invariant(), "0.0000000000000000000000000002"},
      {"1.00000000000000000000000000000000", Invariant(), "1.0000000000000000000000000000"},
      {"79228162514264337593543950334.6", Invariant(), "79228162514264337593543950335"},
  };
  // Results are printed back under the invariant culture, so the expected text shows the scale
  // kept ("2.0" stays "2.0"). The two 29-place inputs round to even: ...15 and ...25 both end in
  // 2. The last case rounds its .6 up to the largest value that still fits.
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal::Parse(c.text, c.culture).ToString("", Invariant()), c.expected) << c.text;
  }
  // One unit above the largest representable value is an overflow, not a rounding, and the message
  // text is fixed.
  EXPECT_THAT([] { (void)D("79228162514264337593543950336"); },
              ::testing::ThrowsMessage<Platform::OverflowException>(
                  ::testing::StrEq("Value was either too large or too small for a Decimal.")));
  // Each of these must be rejected: exponents, repeated signs or separators, a group separator
  // before any digit, inner spaces and NaN.
  for (const char* bad : {"", "-", "1e5", "1.2.3", ",5", "1 2", "--1", "NaN"}) {
    EXPECT_THROW((void)D(bad), Platform::FormatException) << bad;
    // Seeded with a nonzero value, so the IsZero check proves that a failed TryParse sets result
    // to zero instead of leaving it alone.
    Decimal result = Decimal(7);
    EXPECT_FALSE(Decimal::TryParse(bad, Invariant(), result)) << bad;
    EXPECT_TRUE(result.IsZero());
  }
}

TEST(Decimal, TextUnderCulturesAndFormats) {
  EXPECT_EQ(Decimal(2).ToString("", Invariant()), "2");
  EXPECT_EQ(D("-0.5").ToString("", German()), "-0,5");
  // A negative zero prints without its sign but keeps its three places.
  EXPECT_EQ(D("-0.000").ToString("", Invariant()), "0.000");
  EXPECT_EQ(D("1234.565").ToString("N2", Invariant()), "1,234.57");  // halves away from zero
  EXPECT_EQ(D("1234.5").ToString("F3", German()), "1234,500");
  // The custom pattern also rounds the half away from zero: 0.125 becomes 0.13, where half to even
  // would give 0.12.
  EXPECT_EQ(D("0.125").ToString("0.00", Invariant()), "0.13");
  // E2 keeps two decimals of the mantissa and prints a signed three-digit exponent.
  EXPECT_EQ(D("12345").ToString("E2", Invariant()), "1.23E+004");
  // These format letters are rejected for Decimal with FormatException.
  EXPECT_THROW((void)Decimal(1).ToString("X", Invariant()), Platform::FormatException);
  EXPECT_THROW((void)Decimal(1).ToString("D", Invariant()), Platform::FormatException);
}

TEST(Decimal, ComparesByValue) {
  // Equality and Hash ignore the scale, so "2.0" and 2 must compare and hash alike; the same holds
  // for the sign of zero below.
  EXPECT_EQ(D("2.0"), Decimal(2));
  EXPECT_EQ(D("2.0").Hash(), Decimal(2).Hash());
  EXPECT_EQ(D("-0.0"), Decimal(0));
  EXPECT_EQ(D("-0.0").Hash(), Decimal(0).Hash());
  EXPECT_LT(D("-1"), D("-0.5"));
  // A 1 in the 28th place makes a distinct value, but a 1 in the 29th place is rounded off during
  // parsing, so that value equals 0.1.
  EXPECT_LT(D("0.1"), D("0.1000000000000000000000000001"));
  EXPECT_EQ(D("0.1"), D("0.10000000000000000000000000001"));  // the 29th place is rounded off
  EXPECT_GT(Decimal::MaxValue(), D("7.9228162514264337593543950335"));
  EXPECT_LT(Decimal::MinValue(), Decimal(0));
}

TEST(Decimal, ConversionsWithDouble) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0.1, "0.1"}, {2.0, "2"}, {1.0 / 3.0, "0.333333333333333"}, {-123456789.123456789, "-123456789.123457"},
      {1e-30, "0"}, {1.5e20, "150000000000000000000"}, {0.000001234, "0.000001234"},
  };
  // FromDouble keeps 15 significant digits: 1/3 gives fifteen 3s, and -123456789.123456789 rounds
  // at its fifteenth digit to ...457. 1e-30 lies below 28 decimal places and becomes 0.
  for (const auto& c : cases) EXPECT_EQ(Decimal::FromDouble(c.value).ToString("", Invariant()), c.expected);
  EXPECT_EQ(Decimal::FromSingle(0.1f).ToString("", Invariant()), "0.1");
  // FromSingle keeps 7 significant digits.
  EXPECT_EQ(Decimal::FromSingle(1.0f / 3.0f).ToString("", Invariant()), "0.3333333");
  // NaN, infinity and 1e29, which exceeds MaxValue, all raise OverflowException.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e29}) {
    EXPECT_THROW((void)Decimal::FromDouble(bad), Platform::OverflowException);
  }
  EXPECT_EQ(D("0.1").ToDouble(), 0.1);
  EXPECT_EQ(D("-2.5").ToDouble(), -2.5);
  EXPECT_EQ(Decimal::MaxValue().ToDouble(), 79228162514264337593543950335.0);
  // RoundToInteger rounds halves to even (2.5 to 2, 3.5 to 4); -2.51 lies past the half and goes
  // to -3.
  EXPECT_EQ(D("2.5").RoundToInteger(), Decimal(2));
  EXPECT_EQ(D("3.5").RoundToInteger(), Decimal(4));
  EXPECT_EQ(D("-2.51").RoundToInteger(), Decimal(-3));
}

}  // namespace
