// StringBuilderExt: append and compare operations on a text builder (std::string, UTF-8) for the
// logging write path. Numbers and dates are written with the invariant culture, never the
// machine's locale; only AppendFormattedValue formats with the provider its caller passes. None of
// the operations allocates beyond growing the builder.
//
// Positions and lengths are bytes. The characters searched for by IndexOf, IndexOfAny and
// CharArrayContains are single bytes (ASCII delimiters).
//
// Example:
//   std::string text;
//   StringBuilderExt::AppendNumericInvariant(text, Platform::Value(3.0), Platform::TypeCode::Double);  // "3.0"
//   StringBuilderExt::AppendXmlDateTimeUtcRoundTrip(text, date);  // "2024-06-14T10:20:30.5Z"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logging/IValueFormatter.h"
#include "platform/DateTime.h"
#include "platform/Decimal.h"
#include "platform/Encoding.h"
#include "platform/Format.h"
#include "platform/IFormattable.h"
#include "platform/MemoryStream.h"
#include "platform/TypeCode.h"
#include "platform/Value.h"

namespace Inkwell::Internal {

class StringBuilderExt {
 public:
  StringBuilderExt() = delete;

  // AppendFormattedValue: a text value with no format as it is; with the format "@" the value
  // formatter serializes the value (also a null one); otherwise a null value appends nothing and
  // any other value goes to the value formatter with the format, captured as it is.
  static void AppendFormattedValue(std::string& builder, const Platform::Value& value, std::string_view format,
                                   const Platform::FormatProvider* formatProvider, IValueFormatter& valueFormatter);

  // AppendNumericInvariant: a number by its type code. Integers as decimal digits; finite single
  // and double precision numbers in their shortest round-trip form with ".0" after whole numbers
  // ("3.0", "-0.5", "1E+20"), others by AppendFloatInvariant/AppendDoubleInvariant ("NaN");
  // decimals in their general form with the same ".0" rule ("10.0"); any other code the value's
  // XML text (XmlHelper).
  static void AppendNumericInvariant(std::string& builder, const Platform::Value& value, Platform::TypeCode code);
  // AppendDecimalInvariant: the value in format under the invariant culture, then ".0" when every
  // appended character after the first is a decimal digit (so "3" and "-3" get it, "1.5" does not).
  static void AppendDecimalInvariant(std::string& builder, const Platform::Value& value, std::string_view format);
  static void AppendDecimalInvariant(std::string& builder, const Platform::IFormattable& value, std::string_view format);
  // AppendDecimalInvariant of a decimal: a whole value strictly inside the 32-bit range as an
  // integer followed by ".0", else its XML text.
  static void AppendDecimalInvariant(std::string& builder, const Platform::Decimal& value);
  // A finite whole value strictly inside the 32-bit range (single: -2147483648 to 2147483648) as an
  // integer followed by ".0"; every other value (NaN and infinities included) as its XML text.
  static void AppendDoubleInvariant(std::string& builder, double value);
  static void AppendFloatInvariant(std::string& builder, float value);

  // AppendXmlDateTimeUtcRoundTrip: the date in UTC (a local time converted, an unspecified one
  // taken as UTC) as "yyyy-MM-ddTHH:mm:ss[.f...]Z" with the shortest fraction; none when zero.
  static void AppendXmlDateTimeUtcRoundTrip(std::string& builder, Platform::DateTime dateTime);
  // The same with a seven-digit fraction (still none when zero).
  static void AppendXmlDateTimeUtcRoundTripFixed(std::string& builder, Platform::DateTime dateTime);

  // Append2DigitsZeroPadded: 0 to 99 as two digits ("07").
  static void Append2DigitsZeroPadded(std::string& builder, int32_t number);
  // Append4DigitsZeroPadded: 1000 to 9999 as they are; other values as their four low digits
  // ("0987").
  static void Append4DigitsZeroPadded(std::string& builder, int32_t number);
  // ApppendValueWithDigitCount: the low digitCount decimal digits of a non-negative value, most
  // significant first, zero-padded.
  static void ApppendValueWithDigitCount(std::string& builder, uint32_t value, int32_t digitCount);
  // CalculateDigitCount: the number of decimal digits of value; 1 for 0.
  static int32_t CalculateDigitCount(uint32_t value) noexcept;

  // ClearBuilder: empties the builder and keeps its capacity.
  static void ClearBuilder(std::string& builder) noexcept { builder.clear(); }

  // CopyToStream: encodes the builder's text with encoding straight into the stream's buffer at
  // its position, in one call (so no character is ever cut), and moves the position behind it; the
  // stream ends there. The stream must be an expandable MemoryStream.
  static void CopyToStream(const std::string& builder, Platform::MemoryStream& stream, const Platform::Encoding& encoding);

  // IndexOf: the first byte position >= startIndex holding c, else -1.
  static int32_t IndexOf(const std::string& builder, char c, int32_t startIndex) noexcept;
  // IndexOfAny: the first byte position >= startIndex holding any of chars, else -1.
  static int32_t IndexOfAny(const std::string& builder, std::string_view chars, int32_t startIndex) noexcept;
  static bool CharArrayContains(char c, std::string_view chars) noexcept;
  // EqualTo: same length and same bytes.
  static bool EqualTo(const std::string& builder, std::string_view other) noexcept { return builder == other; }

  // TrimRight: removes trailing white space (Unicode white space), never cutting below the byte
  // position startPos.
  static void TrimRight(std::string& builder, std::size_t startPos = 0);
};

}  // namespace Inkwell::Internal
