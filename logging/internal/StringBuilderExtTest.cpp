/*
 * Tests the StringBuilderExt helpers with table-driven cases: formatter routing by format,
 * invariant number text, the ".0" rule and its 32-bit limits, UTC date forms, zero padding, stream
 * copying, and byte search and trimming. RecordingFormatter records each delegated call, so a case
 * can check both the appended text and how often formatting was handed on. Each loop wraps its
 * case in SCOPED_TRACE with the expected text so that a failure names its case.
 */
#include "logging/internal/StringBuilderExt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CultureInfo.h"
#include "platform/Decimal.h"
#include "platform/Encoding.h"
#include "platform/MemoryStream.h"
#include "platform/Text.h"
#include "platform/TypeCode.h"
#include "platform/Value.h"
#include "testing/ScopedTimeZone.h"

namespace {

using Inkwell::Internal::StringBuilderExt;
using Inkwell::MessageTemplates::CaptureType;
using Platform::TypeCode;
using Platform::Value;

// Records the calls and writes "<format|capture>".
class RecordingFormatter final : public Inkwell::IValueFormatter {
 public:
  // Writes the value, the format and the capture type as its integer, so the expected strings show
  // Normal as 1 and Serialize as 2.
  bool FormatValue(const Value& value, std::string_view format, CaptureType captureType,
                   const Platform::FormatProvider*, std::string& builder) override {
    ++calls;
    builder.append("<").append(value.ToString()).append("|").append(format).append("|");
    builder.append(std::to_string(static_cast<int>(captureType))).append(">");
    return true;
  }
  int calls = 0;
};

TEST(StringBuilderExt, AppendFormattedValueRoutesByFormat) {
  struct Case {
    Value value;
    std::string_view format;
    std::string_view expected;
    int calls;
  };
  // One case per branch: unformatted text skips the formatter, "@" serializes even a null value
  // with an empty format, a null with another format writes nothing, and other values pass their
  // format on as Normal.
  const Case cases[] = {
      {Value("text"), "", "text", 0},
      {Value("text"), "l", "<text|l|1>", 1},
      {Value(), "@", "<||2>", 1},
      {Value(5), "@", "<5||2>", 1},
      {Value(), "x", "", 0},
      {Value(5), "D3", "<5|D3|1>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    RecordingFormatter formatter;
    std::string builder;
    StringBuilderExt::AppendFormattedValue(builder, c.value, c.format, nullptr, formatter);
    EXPECT_EQ(builder, c.expected);
    EXPECT_EQ(formatter.calls, c.calls);
  }
}

TEST(StringBuilderExt, AppendNumericInvariantWritesInvariantNumbers) {
  Platform::CultureInfo::CurrentCulture();  // whatever the machine's culture, output is invariant
  struct Case {
    Value value;
    TypeCode code;
    std::string_view expected;
  };
  // UInt64's maximum and an Int64 beyond 32 bits test the full-width integer path, and Boolean
  // tests the XML fallback for a code with no numeric branch.
  const Case cases[] = {
      {Value(42), TypeCode::Int32, "42"},
      {Value(int16_t{-7}), TypeCode::Int16, "-7"},
      {Value(uint64_t{18446744073709551615ull}), TypeCode::UInt64, "18446744073709551615"},
      {Value(int64_t{-9000000000}), TypeCode::Int64, "-9000000000"},
      {Value(3.0), TypeCode::Double, "3.0"},
      {Value(-0.5f), TypeCode::Single, "-0.5"},
      {Value(1e20), TypeCode::Double, "1E+20"},
      {Value(12345678901.0), TypeCode::Double, "12345678901.0"},
      {Value(std::numeric_limits<double>::quiet_NaN()), TypeCode::Double, "NaN"},
      {Value(std::numeric_limits<float>::infinity()), TypeCode::Single, "Infinity"},
      {Value(Platform::Decimal(10)), TypeCode::Decimal, "10.0"},
      {Value(Platform::Decimal::Parse("-1.25", Platform::CultureInfo::InvariantCulture())), TypeCode::Decimal, "-1.25"},
      {Value(true), TypeCode::Boolean, "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The builder starts with ">" so each case also checks that the method appends rather than
    // replaces.
    std::string builder = ">";
    StringBuilderExt::AppendNumericInvariant(builder, c.value, c.code);
    EXPECT_EQ(builder, ">" + std::string(c.expected));
  }
}

TEST(StringBuilderExt, IntegralFloatingValuesInsideTheInt32RangeGetADecimalPlace) {
  struct Case {
    double value;
    std::string_view expected;
  };
  // The infinity case checks that non-finite values skip the integer path.
  const Case cases[] = {
      {7, "7.0"}, {-2147483647.0, "-2147483647.0"}, {2147483647.0, "2147483647.0"}, {1.5, "1.5"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string builder;
    StringBuilderExt::AppendDoubleInvariant(builder, c.value);
    EXPECT_EQ(builder, c.expected);
  }
  std::string builder;
  // 2147483520 is the largest float below 2^31 (floats there are 128 apart), so it lies inside the
  // float bound and gets ".0".
  StringBuilderExt::AppendFloatInvariant(builder, 2147483520.0f);
  EXPECT_EQ(builder, "2147483520.0");
  builder.clear();
  // The Decimal overload: "2.00" is whole, so it prints as the integer 2 with ".0" and its scale
  // is not shown.
  StringBuilderExt::AppendDecimalInvariant(builder, Platform::Decimal::Parse("2.00", Platform::CultureInfo::InvariantCulture()));
  EXPECT_EQ(builder, "2.0");
  builder.clear();
  // A whole decimal beyond the 32-bit range, which skips the integer path and goes to XML text.
  StringBuilderExt::AppendDecimalInvariant(builder, Platform::Decimal(int64_t{5000000000}));
  EXPECT_EQ(builder, "5000000000.0");
}

TEST(StringBuilderExt, AppendsUtcRoundTripDates) {
  using Platform::DateTime;
  using Platform::DateTimeKind;
  // A POSIX TZ string one hour east of UTC, so the Local case at half past midnight on the first
  // day of a year falls back to the previous day and year in UTC.
  TestSupport::ScopedTimeZone zone("CET-1");
  const DateTime noon(2024, 6, 14, 12, 0, 0, DateTimeKind::Utc);
  struct Case {
    DateTime date;
    std::string_view shortest;
    std::string_view fixed;
  };
  // Tick offsets probe the fraction: 5000000 ticks is half a second, and 10 ticks keeps five
  // leading zeros. The year 987 tests four-digit padding, and the Unspecified kind stays
  // unconverted.
  const Case cases[] = {
      {noon, "2024-06-14T12:00:00Z", "2024-06-14T12:00:00Z"},
      {noon.AddTicks(5000000), "2024-06-14T12:00:00.5Z", "2024-06-14T12:00:00.5000000Z"},
      {noon.AddTicks(10), "2024-06-14T12:00:00.000001Z", "2024-06-14T12:00:00.0000010Z"},
      {noon.AddTicks(1234567), "2024-06-14T12:00:00.1234567Z", "2024-06-14T12:00:00.1234567Z"},
      {DateTime(987, 1, 2, 3, 4, 5, DateTimeKind::Unspecified), "0987-01-02T03:04:05Z", "0987-01-02T03:04:05Z"},
      {DateTime(2024, 1, 1, 0, 30, 0, DateTimeKind::Local), "2023-12-31T23:30:00Z", "2023-12-31T23:30:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortest);
    std::string builder;
    StringBuilderExt::AppendXmlDateTimeUtcRoundTrip(builder, c.date);
    EXPECT_EQ(builder, c.shortest);
    builder.clear();
    StringBuilderExt::AppendXmlDateTimeUtcRoundTripFixed(builder, c.date);
    EXPECT_EQ(builder, c.fixed);
    // Only UTC values are compared with the platform's own format string, whose optional F digits
    // drop trailing zeros as the shortest form does.
    if (c.date.Kind() == DateTimeKind::Utc) {
      EXPECT_EQ(c.shortest, c.date.ToString("yyyy-MM-ddTHH:mm:ss.FFFFFFFK", Platform::CultureInfo::InvariantCulture()));
    }
  }
}

TEST(StringBuilderExt, AppendsZeroPaddedDigits) {
  std::string builder;
  StringBuilderExt::Append2DigitsZeroPadded(builder, 7);
  StringBuilderExt::Append2DigitsZeroPadded(builder, 59);
  StringBuilderExt::Append2DigitsZeroPadded(builder, 87);
  builder.push_back(' ');
  StringBuilderExt::Append4DigitsZeroPadded(builder, 987);
  StringBuilderExt::Append4DigitsZeroPadded(builder, 2024);
  builder.push_back(' ');
  StringBuilderExt::ApppendValueWithDigitCount(builder, 1234, 6);
  StringBuilderExt::ApppendValueWithDigitCount(builder, 1234, 2);
  // Read as "07", "59" and "87", a space, "0987" and "2024", a space, then "001234" and "34",
  // where the count of two keeps only the low digits.
  EXPECT_EQ(builder, "075987 09872024 00123434");
  EXPECT_EQ(StringBuilderExt::CalculateDigitCount(0), 1);
  EXPECT_EQ(StringBuilderExt::CalculateDigitCount(9), 1);
  EXPECT_EQ(StringBuilderExt::CalculateDigitCount(10), 2);
  EXPECT_EQ(StringBuilderExt::CalculateDigitCount(4294967295u), 10);
}

TEST(StringBuilderExt, CopyToStreamEncodesWholeCharactersAtThePosition) {
  // 2-, 3- and 4-byte characters, long enough that any chunking would cut one.
  std::string text;
  // Each repetition adds 9 UTF-8 bytes, so the text is 3600 bytes long.
  for (int i = 0; i < 400; ++i) text.append("\u00E9\u20AC\xF0\x9F\x98\x80");
  for (const auto& encoding : {Platform::Encoding::Default(), Platform::Encoding::Unicode()}) {
    SCOPED_TRACE(encoding->WebName());
    Platform::MemoryStream stream;
    const std::vector<uint8_t> head{'h', 'e', 'a', 'd', 'X', 'X', 'X'};
    stream.Write(head);
    stream.SetPosition(4);  // the rest of the stream is overwritten
    StringBuilderExt::CopyToStream(text, stream, *encoding);
    const Platform::Bytes expected = encoding->GetBytes(text);
    // The position lands right after the encoded bytes and the length equals it, so the old "XXX"
    // tail is gone.
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(4 + expected.size()));
    EXPECT_EQ(stream.Length(), stream.Position());
    const Platform::Bytes content = stream.ToArray();
    EXPECT_EQ(Platform::Bytes(content.begin(), content.begin() + 4), Platform::Bytes(head.begin(), head.begin() + 4));
    EXPECT_EQ(Platform::Bytes(content.begin() + 4, content.end()), expected);
    // Decoding the written bytes back to the same text shows that no character was cut.
    EXPECT_EQ(encoding->GetString(Platform::Bytes(content.begin() + 4, content.end())), text);
  }
}

TEST(StringBuilderExt, SearchesAndTrims) {
  const std::string builder = "key=value;x";
  // In "key=value;x" the '=' is at 3 and the ';' at 9, so a search from 4 misses '=' and
  // IndexOfAny finds ';'.
  EXPECT_EQ(StringBuilderExt::IndexOf(builder, '=', 0), 3);
  EXPECT_EQ(StringBuilderExt::IndexOf(builder, '=', 4), -1);
  EXPECT_EQ(StringBuilderExt::IndexOfAny(builder, ";=", 4), 9);
  EXPECT_EQ(StringBuilderExt::IndexOfAny(builder, "#", 0), -1);
  EXPECT_TRUE(StringBuilderExt::EqualTo(builder, "key=value;x"));
  EXPECT_FALSE(StringBuilderExt::EqualTo(builder, "key=value;"));

  struct Case {
    std::string text;
    std::size_t start;
    std::string_view expected;
  };
  // Also covers a trailing 'é', whose two bytes decode to a character that is not white space and
  // so end the trim at once.
  const Case cases[] = {
      {"abc \t\n", 0, "abc"},
      {"abc\u00A0\u3000", 0, "abc"},     // no-break and ideographic spaces are white space
      {"   ", 2, "  "},                   // never below the start position
      {"abc ", 4, "abc "},                // start at the end: unchanged
      {"ab\u00E9", 0, "ab\u00E9"},
      {"ab\x80 ", 0, "ab\x80"},           // a stray continuation byte is not white space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string trimmed = c.text;
    StringBuilderExt::TrimRight(trimmed, c.start);
    EXPECT_EQ(trimmed, c.expected);
  }
}

}  // namespace
