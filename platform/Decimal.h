// Decimal: a 96-bit decimal number (sign, mantissa 0 to 2^96 - 1, scale 0 to 28) as the original
// runtime's decimal, with its text forms, parsing and comparison. Nothing here does decimal
// arithmetic: the type exists so that values of this kind can be boxed, compared, formatted and
// converted.
//
// The scale is kept: Decimal::Parse("2.0") writes back as "2.0", Decimal(2) as "2"; the two are
// equal. Conversion from double keeps 15 significant digits (from float 7) and drops trailing
// zeros, as the original does: Decimal::FromDouble(0.1) is 0.1, FromDouble(2.0) is 2.
//
// Example:
//   Platform::Decimal d = Platform::Decimal::Parse("1,5", Platform::CultureInfo::GetCultureInfo("de"));
//   d.ToString("F2", Platform::CultureInfo::InvariantCulture());   // "1.50"
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/IFormattable.h"

namespace Platform {

class CultureInfo;

class Decimal final : public IFormattable {
 public:
  static constexpr int MaxScale = 28;

  constexpr Decimal() noexcept = default;
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  constexpr Decimal(T value) noexcept  // NOLINT: integers convert implicitly, as in the original
      : low_(value < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value)),
        negative_(value < 0) {}
  Decimal(const Decimal&) = default;
  Decimal& operator=(const Decimal&) = default;

  // From raw parts: value = (-1)^negative * (high * 2^64 + low) / 10^scale. A scale outside 0..28
  // is ArgumentOutOfRangeException ("scale").
  static Decimal FromParts(uint64_t low, uint32_t high, bool negative, int scale);
  // The double rounded to 15 significant digits (float: 7), trailing zeros dropped. NaN, the
  // infinities and magnitudes beyond MaxValue raise OverflowException "Value was either too large
  // or too small for a Decimal."; magnitudes below 1E-28 give zero.
  static Decimal FromDouble(double value);
  static Decimal FromSingle(float value);

  static Decimal MaxValue() noexcept { return FromPartsUnchecked(~uint64_t{0}, ~uint32_t{0}, false, 0); }
  static Decimal MinValue() noexcept { return FromPartsUnchecked(~uint64_t{0}, ~uint32_t{0}, true, 0); }

  uint64_t Low64() const noexcept { return low_; }
  uint32_t High32() const noexcept { return high_; }
  int Scale() const noexcept { return scale_; }
  // The sign bit; a zero may carry it (it is not written).
  bool IsNegative() const noexcept { return negative_; }
  bool IsZero() const noexcept { return low_ == 0 && high_ == 0; }

  // The nearest double (correctly rounded).
  double ToDouble() const noexcept;
  // Rounded to a whole number, halves to the even neighbour (scale 0).
  Decimal RoundToInteger() const noexcept;
  // The value when it is whole and fits (false otherwise).
  bool TryGetInt64(int64_t& result) const noexcept;
  bool TryGetUInt64(uint64_t& result) const noexcept;

  // Text in the general form under the current culture: every digit of the mantissa with the
  // scale's decimal places ("2.0", "-0.5", "0"). ToString(format, culture): "" and "G" as that;
  // "Gn", "F", "N", "E", "P", "C" and custom patterns as Number.h writes them (halves rounded away
  // from zero); "D", "X" and "R" are FormatException "Format specifier was invalid.".
  std::string ToString() const;
  std::string ToString(std::string_view format, const CultureInfo& culture) const override;

  // Parsing under a culture: blanks around, the culture's signs (leading or trailing), its decimal
  // separator and its group separators in the integer part. No exponent. Digits beyond the 28
  // decimal places or the 96-bit mantissa are rounded off (halves to even); an integer part beyond
  // MaxValue is OverflowException; anything malformed FormatException "Input string was not in a
  // correct format.". TryParse: false and zero instead.
  static Decimal Parse(std::string_view text, const CultureInfo& culture);
  [[nodiscard]] static bool TryParse(std::string_view text, const CultureInfo& culture, Decimal& result) noexcept;

  // Comparison by value: 2.0 == 2, -0 == 0.
  friend bool operator==(const Decimal& left, const Decimal& right) noexcept { return Compare(left, right) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& left, const Decimal& right) noexcept {
    return Compare(left, right) <=> 0;
  }
  static int Compare(const Decimal& left, const Decimal& right) noexcept;
  // Equal values have equal hashes (2.0 and 2 too).
  std::size_t Hash() const noexcept;

 private:
  static Decimal FromPartsUnchecked(uint64_t low, uint32_t high, bool negative, int scale) noexcept {
    Decimal d;
    d.low_ = low;
    d.high_ = high;
    d.negative_ = negative;
    d.scale_ = static_cast<uint8_t>(scale);
    return d;
  }
  friend struct DecimalAccess;

  uint64_t low_ = 0;
  uint32_t high_ = 0;
  uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace Platform

template <>
struct std::hash<Platform::Decimal> {
  std::size_t operator()(const Platform::Decimal& value) const noexcept { return value.Hash(); }
};
