/*
 * Exercises the number formatting and parsing of platform/Number.h with Google Test. It covers
 * ToString with standard specifiers (a letter plus optional precision) and custom patterns for
 * integers, doubles and floats, and the specifiers that raise FormatException. It also covers
 * culture-specific separators and signs, exact round-trips of the shortest text, and parsing
 * through Parse, TryParse, ParseNumber and TryParseNumber. Most tests walk a table of cases and
 * attach the input to each failure message.
 */
#include "platform/Number.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "platform/Exception.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Platform::CultureInfo;
using Platform::FormatException;
using Platform::ToString;

// Most cases run in the invariant culture, so their expectations use "," for grouping and "." for
// decimals.
const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }

// NaN never compares equal, even to itself, so parsed NaN results are checked with std::isnan
// rather than EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Worked examples. "G3" on 12345 keeps three significant digits, giving 1.23E+04. Each comma right
// before the decimal point divides by 1000, so "#,##0,," turns 1234567 into 1.234567, which shows
// as 1. A "#" pattern prints nothing for zero.
TEST(Number, IntegerFormats) {
  struct Case {
    int64_t value;
    const char* format;
    const char* expected;
  } cases[] = {
      {7, "", "7"},
      {-7, "G", "-7"},
      {7, "D2", "07"},
      {-7, "D2", "-07"},
      {123, "D2", "123"},
      {0, "D0", "0"},
      {INT64_MIN, "D", "-9223372036854775808"},
      {255, "x4", "00ff"},
      {255, "X", "FF"},
      {1234567, "N0", "1,234,567"},
      {-1234567, "N0", "-1,234,567"},
      {1234, "n", "1,234.00"},
      {42, "R", "42"},
      {7, "00", "07"},
      {7, "0000", "0007"},
      {-7, "0000", "-0007"},
      {123456, "0000", "123456"},
      {1234, "E", "1.234000E+003"},
      {-1234, "e2", "-1.23e+003"},
      {1234, "F1", "1234.0"},
      {12345, "G3", "1.23E+04"},
      {125, "G2", "1.3E+02"},  // exact digits round half up
      {5, "P", "500.00 %"},
      {-5, "P0", "-500 %"},
      {1234, "C", "\u00A41,234.00"},
      {-1234, "C0", "(\u00A41,234)"},
      {1234567, "#,##0", "1,234,567"},
      {1234567, "#,##0,,", "1"},
      {1234567, "0,,.0", "1.2"},
      {0, "#;(#);zero", "zero"},
      {-5, "#;(#)", "(5)"},
      {-5, "#;;zero", "-5"},  // an empty negative section falls back to the first
      {5, "'#'0\\%", "#5%"},
      {5, "\"a;b\"0", "a;b5"},
      {1234, "0.0E+00", "1.2E+03"},
      {1234, "0.0e0", "1.2e3"},
      {5, "0%", "500%"},
      {5, "0\u2030", "5000\u2030"},
      {0, "#", ""},
      {0, "#,#", ""},
  };
  for (const Case& c : cases) {
    // The value and format are streamed into the message so a failing row can be identified.
    EXPECT_EQ(ToString(c.value, c.format, Invariant()), c.expected) << c.value << " " << c.format;
  }
  // X shows the two's complement of the value's own width.
  EXPECT_EQ(ToString(int32_t{-1}, "X8", Invariant()), "FFFFFFFF");
  // Precision is only a minimum width: -1 as int64 needs all 16 hex digits, more than the 8
  // requested.
  EXPECT_EQ(ToString(int64_t{-1}, "X8", Invariant()), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(ToString(int16_t{-2}, "x", Invariant()), "fffe");
  // -128 as int8 is 0x80 in its own width, padded to four digits.
  EXPECT_EQ(ToString(int8_t{-128}, "X4", Invariant()), "0080");
  // UINT64_MAX lies beyond the int64 range, so this checks that unsigned values are grouped
  // correctly.
  EXPECT_EQ(ToString(UINT64_MAX, "N0", Invariant()), "18,446,744,073,709,551,615");
}

TEST(Number, DefaultTextOfDoublesAndFloats) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {1e14, "100000000000000"},
      {1e15, "1E+15"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {1.2345678901234568E+17, "1.2345678901234568E+17"},
      {123456789012345.6, "123456789012345.6"},
      {-0.0, "-0"},
      {0.0, "0"},
      {kNaN, "NaN"},
      {kInfinity, "Infinity"},
      {-kInfinity, "-Infinity"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1.5, "-1.5"},
      {5e-324, "5E-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {1e100, "1E+100"},
  };
  for (const Case& c : cases) {
    // The empty format and "R" must give the same text for every row.
    EXPECT_EQ(ToString(c.value, "", Invariant()), c.expected) << c.expected;
    EXPECT_EQ(ToString(c.value, "R", Invariant()), c.expected) << c.expected;
  }
  // A lowercase "r" writes a lowercase exponent letter.
  EXPECT_EQ(ToString(1e15, "r", Invariant()), "1e+15");
  // For floats, 1e7 (8 integer digits) already takes exponent form, while 1234567 (7 digits) stays
  // positional.
  EXPECT_EQ(ToString(1e7f, "", Invariant()), "1E+07");
  EXPECT_EQ(ToString(1234567.0f, "", Invariant()), "1234567");
  // The shortest float text is "0.1", not the longer expansion the same value would need as a
  // double.
  EXPECT_EQ(ToString(0.1f, "R", Invariant()), "0.1");
  EXPECT_EQ(ToString(-0.0f, "", Invariant()), "-0");
  // NaN ignores the precision of "F2".
  EXPECT_EQ(ToString(std::numeric_limits<float>::quiet_NaN(), "F2", Invariant()), "NaN");
}

TEST(Number, DoubleFormats) {
  struct Case {
    double value;
    const char* format;
    const char* expected;
  } cases[] = {
      {1234.5678, "F2", "1234.57"},
      {1234.5678, "F", "1234.57"},
      {-1234.5678, "N2", "-1,234.57"},
      {1234.5678, "N0", "1,235"},
      {1234.56, "E", "1.234560E+003"},
      {1234.56, "E0", "1E+003"},
      {0.000123, "e3", "1.230e-004"},
      {0.125, "P", "12.50 %"},
      {-0.125, "P1", "-12.5 %"},
      {12.5, "P0", "1,250 %"},
      {1234.5678, "G5", "1234.6"},
      {1234.5678, "G3", "1.23E+03"},
      {0.00001234, "G3", "1.23E-05"},
      {0.1, "G17", "0.10000000000000001"},
      {0.1, "F20", "0.10000000000000000555"},  // the exact binary value
      {0.125, "F2", "0.12"},                   // an exact half rounds to even
      {0.375, "F2", "0.38"},
      {-0.001, "F2", "-0.00"},                 // a negative value keeps its sign
      {1e21, "F0", "1000000000000000000000"},
      {1e21, "N0", "1,000,000,000,000,000,000,000"},
      // Custom patterns work on 15 significant digits, then round half up.
      {2.5, "0.###", "2.5"},
      {2.0005, "0.###", "2.001"},
      {2.5, "00", "03"},
      {0.99, "0.00############", "0.99"},
      {1.0 / 3.0, "0.00############", "0.33333333333333"},
      {1234.5, "#,##0.00", "1,234.50"},
      {-0.001, "0.00", "-0.00"},
      {0.001, "0.00;(0.00);zero", "zero"},
      {-1234.5, "0.00;(0.00)", "(1234.50)"},
      {0.5, "0%", "50%"},
      {123456.789, "0.00E+000", "1.23E+005"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToString(c.value, c.format, Invariant()), c.expected) << c.value << " " << c.format;
  }
  EXPECT_EQ(ToString(0.99f, "0.00############", Invariant()), "0.99");
  EXPECT_EQ(ToString(1.0f / 3.0f, "0.00############", Invariant()), "0.3333333");
  // All 301 digits of the exact binary value are written, so the text starts 10000000000000000525
  // rather than 1 followed by zeros.
  const std::string huge = ToString(1e300, "F0", Invariant());
  EXPECT_EQ(huge.size(), 301u);
  EXPECT_EQ(huge.substr(0, 20), "10000000000000000525");
  // A precision of 999999 is accepted: "1", ".", and 999999 digits make 1,000,001 characters.
  EXPECT_EQ(ToString(1.5, "F999999", Invariant()).size(), 1'000'001u);
}

// Each rejected specifier raises FormatException with the same message.
TEST(Number, BadSpecifiers) {
  const char* message = "Format specifier was invalid.";
  // "D" is rejected for a double, and "X" for a float on the next line.
  EXPECT_THAT([] { (void)ToString(1.5, "D2", Invariant()); }, ThrowsMessage<FormatException>(StrEq(message)));
  EXPECT_THAT([] { (void)ToString(1.5f, "X", Invariant()); }, ThrowsMessage<FormatException>(StrEq(message)));
  EXPECT_THAT([] { (void)ToString(1, "Z3", Invariant()); }, ThrowsMessage<FormatException>(StrEq(message)));
  // One more than the largest accepted precision of 999999.
  EXPECT_THAT([] { (void)ToString(1, "F1000000", Invariant()); }, ThrowsMessage<FormatException>(StrEq(message)));
  std::string out = "x";
  EXPECT_THROW(Platform::AppendNumber(out, 1.5, "Q", Invariant()), FormatException);
  // The buffer still reads "x", so a failing AppendNumber leaves the text it appends to unchanged.
  EXPECT_EQ(out, "x");
  // Not a letter and digits: a custom pattern, even when it looks odd.
  EXPECT_EQ(ToString(7, "D-2", Invariant()), "D-2");
}

// German swaps the group and decimal separators. Swedish uses U+2212 as its negative sign, and
// that sign also prefixes Infinity.
TEST(Number, NamedCulturesUseIcuSeparatorsAndSign) {
  const CultureInfo& german = CultureInfo::GetCultureInfo("de-DE");
  EXPECT_EQ(ToString(1234567.891, "N2", german), "1.234.567,89");
  EXPECT_EQ(ToString(1234567, "N0", german), "1.234.567");
  EXPECT_EQ(ToString(0.5, "", german), "0,5");
  EXPECT_EQ(ToString(2.5, "0.00", german), "2,50");
  EXPECT_EQ(ToString(1234.5, "#,##0.0", german), "1.234,5");
  const CultureInfo& swedish = CultureInfo::GetCultureInfo("sv-SE");
  EXPECT_EQ(swedish.NumberFormat().NegativeSign(), "\u2212");
  EXPECT_EQ(ToString(-1.5, "F1", swedish), "\u22121,5");
  EXPECT_EQ(ToString(-7, "D2", swedish), "\u221207");
  EXPECT_EQ(ToString(-kInfinity, "", swedish), "\u2212Infinity");
}

// A fixed seed makes the 20000 random bit patterns the same on every run.
TEST(Number, ShortestTextReadsBackExactly) {
  std::mt19937_64 random(20240305);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    // Non-finite patterns are skipped, so only finite values must read back bit for bit.
    if (!std::isfinite(value)) continue;
    const std::string text = ToString(value, "R", Invariant());
    // Comparing bits rather than values also requires negative zero to keep its sign.
    EXPECT_EQ(std::bit_cast<uint64_t>(Platform::Double::Parse(text)), std::bit_cast<uint64_t>(value)) << text;
  }
}

// Surrounding whitespace, a leading sign and leading zeros are accepted, and "-0" reads as 0; both
// Int32 and Int64 must agree on each row.
TEST(Number, IntegerParsing) {
  struct Case {
    const char* text;
    int64_t expected;
  } valid[] = {{" -12 ", -12}, {"+7", 7}, {"\t42\r\n", 42}, {"0", 0}, {"-0", 0}, {"007", 7},
               {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
  for (const Case& c : valid) {
    EXPECT_EQ(Platform::Int32::Parse(c.text), c.expected) << c.text;
    EXPECT_EQ(Platform::Int64::Parse(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(Platform::Int64::Parse("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(Platform::Int64::Parse("9223372036854775807"), INT64_MAX);

  // Rejected inputs include empty or sign-only text, doubled or detached signs, inner spaces,
  // trailing letters, a hex prefix, a decimal point, a group separator and non-ASCII bytes.
  for (const char* text : {"", " ", "-", "+-1", "- 1", "1 2", "12a", "0x10", "1.0", "1,000", "\xEF\xBC\x91"}) {
    EXPECT_THAT([&] { (void)Platform::Int32::Parse(text); },
                ThrowsMessage<FormatException>(StrEq("Input string was not in a correct format.")))
        << text;
    // The result starts at 99 so the test can show that a failed TryParse resets it to 0.
    int32_t result = 99;
    EXPECT_FALSE(Platform::Int32::TryParse(text, result)) << text;
    EXPECT_EQ(result, 0);
  }
  // The overflow message names the target type.
  EXPECT_THAT([] { (void)Platform::Int32::Parse("2147483648"); },
              ThrowsMessage<Platform::OverflowException>(StrEq("Value was either too large or too small for an Int32.")));
  EXPECT_THAT([] { (void)Platform::Int64::Parse("-9223372036854775809"); },
              ThrowsMessage<Platform::OverflowException>(StrEq("Value was either too large or too small for an Int64.")));
  // A digit string far beyond the range counts as overflow, not as a format error.
  EXPECT_THROW((void)Platform::Int64::Parse("99999999999999999999999999"), Platform::OverflowException);
  int64_t result = 5;
  EXPECT_FALSE(Platform::Int64::TryParse("99999999999999999999", result));
  // The same result variable is reused after a failed TryParse; a later success overwrites it.
  EXPECT_TRUE(Platform::Int64::TryParse(" 12", result));
  EXPECT_EQ(result, 12);
}

// In the integer part, group separators may appear anywhere after the first digit, even doubled or
// trailing ("1,,2" reads as 12). Magnitudes out of range become infinity or zero instead of
// raising. The infinity word is matched without regard to case.
TEST(Number, DoubleParsing) {
  struct Case {
    const char* text;
    double expected;
  } valid[] = {
      {" -12 ", -12},  {"1,234.5", 1234.5}, {"1e3", 1000},    {"1E+3", 1000}, {"2.5e-1", 0.25}, {".5", 0.5},
      {"5.", 5},       {"+5", 5},           {"1,2,3", 123},   {"1,,2", 12},   {"1,", 1},        {"0.1", 0.1},
      {"1e400", kInfinity}, {"-1e400", -kInfinity}, {"1e-400", 0}, {"123456789012345678901234567890", 1.2345678901234568e29},
      {"Infinity", kInfinity}, {"-infinity", -kInfinity}, {"+Infinity", kInfinity},
  };
  for (const Case& c : valid) {
    EXPECT_EQ(Platform::Double::Parse(c.text), c.expected) << c.text;
  }
  EXPECT_TRUE(std::signbit(Platform::Double::Parse("-0")));
  // A negative value that underflows keeps its sign as -0.
  EXPECT_TRUE(std::signbit(Platform::Double::Parse("-1e-400")));
  EXPECT_TRUE(std::isnan(Platform::Double::Parse(" NaN ")));
  // A leading separator (",1") and a separator after the decimal point ("1.5,0") are both
  // rejected, as are hex floats and broken exponents.
  for (const char* text : {"", " ", "abc", "1e", "1e+", ",1", "1.2.3", ".", "-", "1 e3", "1e3.5", "0x1p3", "1.5,0", "Infinit"}) {
    EXPECT_THAT([&] { (void)Platform::Double::Parse(text); },
                ThrowsMessage<FormatException>(StrEq("Input string was not in a correct format.")))
        << text;
    double result = 9;
    EXPECT_FALSE(Platform::Double::TryParse(text, result)) << text;
    // As with the integer parsers, a failed TryParse leaves 0 in the result.
    EXPECT_EQ(result, 0);
  }
}

// Covers every integer width's limits, with culture-aware parsing.
TEST(NumberCultureParsing, IntegersOfEveryWidth) {
  const CultureInfo& german = CultureInfo::GetCultureInfo("de");
  EXPECT_EQ(Platform::ParseNumber<int8_t>(" -128 ", Invariant()), -128);
  EXPECT_EQ(Platform::ParseNumber<uint8_t>("+255", Invariant()), 255);
  EXPECT_EQ(Platform::ParseNumber<int16_t>("-32768", german), -32768);
  EXPECT_EQ(Platform::ParseNumber<uint16_t>("65535", Invariant()), 65535);
  // A negative zero is accepted even for an unsigned type.
  EXPECT_EQ(Platform::ParseNumber<uint32_t>("-0", Invariant()), 0u);  // a negative zero is zero
  EXPECT_EQ(Platform::ParseNumber<uint64_t>("18446744073709551615", Invariant()), UINT64_MAX);
  EXPECT_EQ(Platform::ParseNumber<int64_t>("-9223372036854775808", Invariant()), INT64_MIN);
  // Each width has its own overflow message; for uint16, "-1" is an overflow rather than a format
  // error.
  struct Overflow {
    std::function<void()> parse;
    const char* text;
  } overflows[] = {
      {[] { (void)Platform::ParseNumber<int8_t>("-129", Invariant()); }, "Value was either too large or too small for a signed byte."},
      {[] { (void)Platform::ParseNumber<uint8_t>("256", Invariant()); }, "Value was either too large or too small for an unsigned byte."},
      {[] { (void)Platform::ParseNumber<int16_t>("32768", Invariant()); }, "Value was either too large or too small for an Int16."},
      {[] { (void)Platform::ParseNumber<uint16_t>("-1", Invariant()); }, "Value was either too large or too small for a UInt16."},
      {[] { (void)Platform::ParseNumber<uint32_t>("4294967296", Invariant()); }, "Value was either too large or too small for a UInt32."},
      {[] { (void)Platform::ParseNumber<uint64_t>("18446744073709551616", Invariant()); }, "Value was either too large or too small for a UInt64."},
      {[] { (void)Platform::ParseNumber<int64_t>("99999999999999999999999", Invariant()); }, "Value was either too large or too small for an Int64."},
  };
  for (const Overflow& o : overflows) {
    EXPECT_THAT(o.parse, ThrowsMessage<Platform::OverflowException>(StrEq(o.text)));
  }
  // In the German culture, integer parsing rejects both separators, exponents, trailing signs and
  // a sign followed by a space.
  for (const char* text : {"", "-", "1.0", "1,000", "1e3", "5-", "- 5", "0x10"}) {
    EXPECT_THAT([&] { (void)Platform::ParseNumber<int32_t>(text, german); },
                ThrowsMessage<FormatException>(StrEq("Input string was not in a correct format.")))
        << text;
    uint16_t result = 9;
    // The uint16_t result selects the target type of TryParseNumber.
    EXPECT_FALSE(Platform::TryParseNumber(text, german, result)) << text;
    EXPECT_EQ(result, 0);
  }
  // A culture whose negative sign is a typographic minus also takes "-".
  const CultureInfo& swedish = CultureInfo::GetCultureInfo("sv");
  // These checks run only when the culture data gives Swedish the U+2212 minus.
  if (swedish.NumberFormat().NegativeSign() == "\u2212") {
    EXPECT_EQ(Platform::ParseNumber<int32_t>("\u22125", swedish), -5);
    // The ASCII hyphen is accepted as well as the culture's own sign.
    EXPECT_EQ(Platform::ParseNumber<int32_t>("-5", swedish), -5);
    EXPECT_EQ(Platform::ParseNumber<double>("\u22121,5", swedish), -1.5);
  }
}

// Floating parsing follows the culture's separators: in German "1.5" reads as 15 and "1,5e3" as
// 1500.
TEST(NumberCultureParsing, FloatingNumbersWithTheCulturesSymbols) {
  const CultureInfo& german = CultureInfo::GetCultureInfo("de");
  struct Case {
    const char* text;
    const CultureInfo& culture;
    double expected;
  } cases[] = {
      {"1,5", german, 1.5},
      {" -1.234,5 ", german, -1234.5},
      {"1.5", german, 15},  // "." groups digits there
      {"1,5e3", german, 1500},
      {"1,5E-1", german, 0.15},
      {"1,234.5", Invariant(), 1234.5},
      {"nan", german, kNaN},
      {"-Infinity", german, -kInfinity},
      {"+infinity", Invariant(), kInfinity},
      {"1e400", Invariant(), kInfinity},
      {"-1e-400", Invariant(), -0.0},
  };
  for (const Case& c : cases) {
    const double value = Platform::ParseNumber<double>(c.text, c.culture);
    // NaN never equals itself, so it is checked on its own.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(value)) << c.text;
    } else {
      EXPECT_EQ(value, c.expected) << c.text;
      // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is compared separately.
      EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c.text;
    }
  }
  EXPECT_EQ(Platform::ParseNumber<float>("3,4028235e38", german), std::numeric_limits<float>::max());
  // 1e39 is beyond the float range and becomes infinity rather than raising.
  EXPECT_EQ(Platform::ParseNumber<float>("1e39", Invariant()), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Platform::ParseNumber<float>("0.1", Invariant()), 0.1f);
  // In German, ".5" fails because "." is a group separator and cannot lead. "1,5,5" fails because
  // it has two decimal separators.
  for (const char* text : {"", ",", "1,5,5", ".5", "1e", "Infinit", "1,5 e3", "--1"}) {
    EXPECT_THROW((void)Platform::ParseNumber<double>(text, german), FormatException) << text;
    double result = 9;
    EXPECT_FALSE(Platform::TryParseNumber(text, german, result)) << text;
    EXPECT_EQ(result, 0);
  }
}

}  // namespace
