// Text of numbers under a culture, and the invariant parsing of numbers.
//
// Formats (letters in either case; "n" is an optional precision of up to six digits):
//   ""/"G[n]"  general: integers in full; doubles and floats as the shortest text that reads back
//              as the same value, fixed unless the decimal exponent is at least 15 (7 for float)
//              or at most -5, then "1E+15" (at least two exponent digits); "Gn" rounds to n
//              significant digits and switches to the exponent form at n
//   "R"        as "G" (doubles and floats: the shortest round-trip text)
//   "Dn"       integers only: at least n digits ("D2": 7 -> "07")
//   "Xn"/"xn"  integers only: hexadecimal of the value's two's complement in its own width
//              ((int32_t)-1 "X8" -> "FFFFFFFF"), at least n digits
//   "Fn"       fixed, n decimals (default 2); "Nn" the same with group separators
//   "En"/"en"  one digit, n decimals (default 6), then the exponent with a sign and at least three
//              digits: "1.234560E+003"
//   "Pn"       the value times 100 with n decimals (default 2) and " %": "12.50 %"
//   "Cn"       the invariant currency sign: "¤1,234.50", negative "(¤1,234.50)"
// Any other format is a custom pattern: "0" a digit or zero, "#" a digit if any, "." the decimal
// separator, "," group separators (or, right before the decimal point, a division by 1000), "%"
// times 100 and the percent sign, "‰" times 1000, "E0"/"E+0"/"E-0" an exponent, "'...'" and
// "\"...\"" literal text, "\" the next character literally, and ";" between the patterns for
// positive, negative and zero values. Doubles are first rounded to 15 significant digits (floats
// to 7) there, as the original runtime does: "0.###" of 2.0005 is "2.001".
//
// A letter followed by digits that names no format here ("Z3"), "D"/"X" for a double or float, or
// a precision of 1,000,000 or more raises FormatException "Format specifier was invalid.". NaN and
// the infinities are "NaN", "Infinity" and "-Infinity" whatever the format.
//
// Example:
//   Platform::ToString(1234567, "N0", Platform::CultureInfo::InvariantCulture());  // "1,234,567"
//   Platform::ToString(0.1 + 0.2, "R", Platform::CultureInfo::InvariantCulture()); // "0.30000000000000004"
//   Platform::Int32::Parse(" -12 ");                                               // -12
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/CultureInfo.h"

namespace Platform {

// The integer types written as numbers: every signed and unsigned width, not bool or the character
// types.
template <typename T>
concept FormattableInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

namespace NumberFormatting {

// The cores behind AppendNumber: an integer as its magnitude, sign and width in bytes.
void AppendInteger(std::string& out, uint64_t magnitude, bool negative, int bytes, std::string_view format,
                   const NumberFormatInfo& info);
void AppendDouble(std::string& out, double value, std::string_view format, const NumberFormatInfo& info);
void AppendSingle(std::string& out, float value, std::string_view format, const NumberFormatInfo& info);
// A decimal number: its mantissa digits (no leading zeros; empty for zero) with `scale` decimal
// places. "" and "G" write every digit with the scale's places; other formats as for integers.
void AppendDecimal(std::string& out, std::string_view digits, int scale, bool negative, std::string_view format,
                   const NumberFormatInfo& info);

}  // namespace NumberFormatting

// AppendNumber: appends the value's text in the given format under the culture's number symbols.
// On FormatException nothing has been appended.
template <FormattableInteger T>
void AppendNumber(std::string& out, T value, std::string_view format, const CultureInfo& culture) {
  const bool negative = value < 0;
  const auto magnitude = negative ? static_cast<uint64_t>(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  NumberFormatting::AppendInteger(out, magnitude, negative, static_cast<int>(sizeof(T)), format, culture.NumberFormat());
}
inline void AppendNumber(std::string& out, double value, std::string_view format, const CultureInfo& culture) {
  NumberFormatting::AppendDouble(out, value, format, culture.NumberFormat());
}
inline void AppendNumber(std::string& out, float value, std::string_view format, const CultureInfo& culture) {
  NumberFormatting::AppendSingle(out, value, format, culture.NumberFormat());
}

// ToString: the value's text in the given format ("" for the general format) under the culture,
// or under CultureInfo::CurrentCulture() when none is given.
template <FormattableInteger T>
std::string ToString(T value, std::string_view format, const CultureInfo& culture) {
  std::string out;
  AppendNumber(out, value, format, culture);
  return out;
}
template <FormattableInteger T>
std::string ToString(T value, std::string_view format = {}) {
  return ToString(value, format, CultureInfo::CurrentCulture());
}
std::string ToString(double value, std::string_view format, const CultureInfo& culture);
std::string ToString(double value, std::string_view format = {});
std::string ToString(float value, std::string_view format, const CultureInfo& culture);
std::string ToString(float value, std::string_view format = {});

// Parsing under a culture, for every integer width, float and double (Decimal::Parse in Decimal.h):
//   integers       blanks around, the culture's positive or negative sign before the digits
//                  (also "-" where the culture's negative sign is a typographic minus), digits;
//                  a negative zero is zero, also for unsigned widths
//   float, double  as integers, plus the culture's decimal separator, its group separators in the
//                  integer part after the first digit, an exponent ("e" or "E", a sign, digits), or
//                  the culture's NaN and infinity symbols in any case; the result is correctly
//                  rounded, a value beyond the range an infinity and one below it zero
// A malformed text raises FormatException "Input string was not in a correct format."; an integer
// outside the type's range OverflowException with the type's text ("Value was either too large or
// too small for a UInt16."). TryParseNumber returns false and sets result to 0 instead.
//   Platform::ParseNumber<double>(" 1.234,5 ", Platform::CultureInfo::GetCultureInfo("de"));  // 1234.5
template <typename T>
T ParseNumber(std::string_view text, const CultureInfo& culture);
template <typename T>
[[nodiscard]] bool TryParseNumber(std::string_view text, const CultureInfo& culture, T& result) noexcept;

// Invariant parsing of 32- and 64-bit integers: blanks (space, tab, CR, LF, VT, FF) around the
// number, an optional "+" or "-", then decimal digits. Anything else (also an empty text) raises
// FormatException "Input string was not in a correct format."; a well-formed number outside the
// type's range raises OverflowException. TryParse returns false in both cases and sets result to 0.
namespace Int32 {
int32_t Parse(std::string_view text);
[[nodiscard]] bool TryParse(std::string_view text, int32_t& result) noexcept;
}  // namespace Int32

namespace Int64 {
int64_t Parse(std::string_view text);
[[nodiscard]] bool TryParse(std::string_view text, int64_t& result) noexcept;
}  // namespace Int64

// Invariant parsing of doubles: blanks around the number, an optional sign, digits with ","
// group separators anywhere in the integer part (after its first digit), an optional "." and
// fraction, an optional exponent ("e" or "E", a sign, digits); or "NaN", "Infinity", "+Infinity",
// "-Infinity" in any case. The result is the nearest double; a value beyond the range is an
// infinity and one below it zero, as the original runtime gives. Malformed text raises
// FormatException; TryParse returns false and sets result to 0.
namespace Double {
double Parse(std::string_view text);
[[nodiscard]] bool TryParse(std::string_view text, double& result) noexcept;
}  // namespace Double

}  // namespace Platform
