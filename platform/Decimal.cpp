#include "platform/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Number.h"
#include "platform/Wordings.h"
#include "platform/internal/NumberParsing.h"

namespace Platform {

namespace {

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ typedef unsigned __int128 UInt128;

// 2^96, so any valid mantissa fits in the low 64 bits plus the high 32.
constexpr UInt128 kMantissaLimit = (static_cast<UInt128>(1) << 96);  // mantissas are below this

UInt128 Mantissa(const Decimal& value) {
  return (static_cast<UInt128>(value.High32()) << 64) | value.Low64();
}

std::string DigitsOf(UInt128 value) {
  if (value == 0) return {};
  char buffer[40];
  int i = 40;
  while (value != 0) {
    buffer[--i] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  }
  return std::string(buffer + i, buffer + 40);
}

// Has no overflow check. Callers pass a scale of at most 28, or an exponent kept to at most 28 by
// FromDigits' 29-digit limit.
UInt128 Pow10(int exponent) {
  UInt128 result = 1;
  for (int i = 0; i < exponent; ++i) result *= 10;
  return result;
}

[[noreturn]] void ThrowOverflow() { throw OverflowException(Wordings::DecimalOverflow); }

// A decimal from a digit string and a power of ten (value = digits x 10^exponent), rounding off
// what does not fit (halves to even). False when the integer part does not fit.
bool FromDigits(std::string_view digits, int64_t exponent, bool negative, Decimal& result) {
  // Leading zeros carry nothing.
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  // All zeros still keep a scale from a negative exponent, clamped to 28, so "0.00" keeps scale 2.
  // A positive exponent gives scale 0.
  if (digits.empty()) {
    const int scale = static_cast<int>(std::clamp<int64_t>(-exponent, 0, Decimal::MaxScale));
    result = Decimal::FromParts(0, 0, negative, scale);
    return true;
  }
  if (exponent >= 0) {
    // 2^96 is about 7.9e28, so more than 29 integer digits can never fit. 29-digit values are
    // checked exactly after multiplying.
    if (static_cast<int64_t>(digits.size()) + exponent > 29) return false;
    UInt128 mantissa = 0;
    for (char c : digits) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    mantissa *= Pow10(static_cast<int>(exponent));
    if (mantissa >= kMantissaLimit) return false;
    result = Decimal::FromParts(static_cast<uint64_t>(mantissa), static_cast<uint32_t>(mantissa >> 64), negative, 0);
    return true;
  }
  // Fractional digits: keep at most 28 places and at most what the mantissa holds.
  const auto count = static_cast<int64_t>(digits.size());
  const int64_t scale = -exponent;
  // drop counts the trailing digits to round off. It starts with enough to bring the scale down to
  // 28, then takes more if needed to leave at most 29 digits.
  int64_t drop = std::max<int64_t>(scale - Decimal::MaxScale, 0);
  drop = std::max(drop, count - 29);  // never more than 29 significant digits
  // Each pass drops one more digit while the rounded mantissa still reaches 2^96. For example, 29
  // nines at scale 28 exceed 2^96. Dropping one nine rounds up to 10^28 at scale 27, which is 10.
  for (;;) {
    // Once drop exceeds the scale, digits left of the decimal point would be lost, so the value is
    // too large.
    if (drop > scale) return false;  // the integer part itself does not fit
    const int64_t kept = count - drop;
    UInt128 mantissa = 0;
    for (int64_t i = 0; i < kept; ++i) mantissa = mantissa * 10 + static_cast<unsigned>(digits[static_cast<size_t>(i)] - '0');
    // A negative kept means every digit lies beyond the 28th place, and the result is zero with no
    // rounding. For example, digits "5" at exponent -29 give kept 0 and mantissa 0. The dropped
    // "5" is an exact half over an even mantissa, so the result stays 0.
    if (drop > 0 && kept >= 0) {
      // Round half to even on the dropped digits.
      const std::string_view dropped = digits.substr(static_cast<size_t>(std::max<int64_t>(kept, 0)));
      const char first = kept >= 0 ? dropped.front() : '0';
      // Scanning from index 1 looks past the first dropped digit for any nonzero digit, which
      // turns a tie into a round up.
      const bool rest = dropped.find_first_not_of('0', 1) != std::string_view::npos;
      // For example, 12 followed by a dropped "5" stays 12, 13 with "5" becomes 14, and "51"
      // always rounds up.
      if (first > '5' || (first == '5' && (rest || (mantissa & 1) != 0))) ++mantissa;
    }
    if (mantissa < kMantissaLimit) {
      result = Decimal::FromParts(static_cast<uint64_t>(mantissa), static_cast<uint32_t>(mantissa >> 64), negative,
                                  static_cast<int>(scale - drop));
      return true;
    }
    ++drop;
  }
}

// 15 (double) or 7 (float) significant digits of a finite value, trailing zeros dropped.
template <typename F>
Decimal FromFloating(F value, int significant) {
  // NaN and the infinities have no Decimal form and raise overflow.
  if (!std::isfinite(value)) ThrowOverflow();
  if (value == 0) return Decimal();
  char text[64];
  // Scientific form with significant - 1 fractional digits yields exactly the requested number of
  // digits, already rounded by to_chars.
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, significant - 1);
  // "d.ddde+XX" (or "-d.ddde-XX").
  std::string_view body(text, static_cast<size_t>(written.ptr - text));
  const bool negative = body.front() == '-';
  if (negative) body.remove_prefix(1);
  const size_t e = body.find('e');
  std::string digits;
  for (char c : body.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // Skips a '+' after the 'e' because from_chars does not accept one. A '-' is read as part of the
  // number.
  std::from_chars(body.data() + e + 1 + (body[e + 1] == '+' ? 1 : 0), body.data() + body.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // power is the exponent of the last digit kept. For example, 1.25e+3 has digits "125" and power
  // 3 - 2 = 1, so 125 x 10^1 = 1250.
  const int64_t power = static_cast<int64_t>(exponent) - static_cast<int64_t>(digits.size() - 1);
  // An exponent of 29 or more means at least 10^29, beyond MaxValue, so it fails before any digits
  // are built.
  if (exponent >= 29) ThrowOverflow();
  Decimal result;
  if (!FromDigits(digits, power, negative, result)) ThrowOverflow();
  // Magnitudes below 1e-28 round to zero and come back as an unsigned zero at scale 0.
  if (result.IsZero()) return Decimal();
  // Trailing zeros of the fraction left by rounding at the 28th place are dropped too.
  UInt128 mantissa = Mantissa(result);
  int scale = result.Scale();
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  return Decimal::FromParts(static_cast<uint64_t>(mantissa), static_cast<uint32_t>(mantissa >> 64), negative, scale);
}

}  // namespace

Decimal Decimal::FromParts(uint64_t low, uint32_t high, bool negative, int scale) {
  if (scale < 0 || scale > MaxScale) throw ArgumentOutOfRangeException("scale");
  return FromPartsUnchecked(low, high, negative, scale);
}

Decimal Decimal::FromDouble(double value) { return FromFloating(value, 15); }
Decimal Decimal::FromSingle(float value) { return FromFloating(value, 7); }

// Builds "<digits>e-<scale>" and lets from_chars do the rounding. For example, mantissa 25 at
// scale 1 becomes "25e-1", which is 2.5. A zero keeps its sign as -0.0.
double Decimal::ToDouble() const noexcept {
  if (IsZero()) return negative_ ? -0.0 : 0.0;
  std::string text = DigitsOf(Mantissa(*this));
  text += "e-";
  text += std::to_string(scale_);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return negative_ ? -value : value;
}

// Rounds half to even by comparing twice the remainder with the divisor. For 2.5, whole is 2 and
// twice the remainder is 10, equal to the divisor 10, so 2 is even and stays. 3.5 goes to 4. A
// zero result drops the sign.
Decimal Decimal::RoundToInteger() const noexcept {
  UInt128 mantissa = Mantissa(*this);
  if (scale_ == 0) return *this;
  const UInt128 divisor = Pow10(scale_);
  UInt128 whole = mantissa / divisor;
  const UInt128 remainder = mantissa % divisor;
  const UInt128 twice = remainder * 2;
  if (twice > divisor || (twice == divisor && (whole & 1) != 0)) ++whole;
  return FromPartsUnchecked(static_cast<uint64_t>(whole), static_cast<uint32_t>(whole >> 64), negative_ && whole != 0,
                            0);
}

// Any fractional remainder fails, so 2.50 fails while 2.00 gives 2. The limit allows one more
// magnitude for negatives so that -2^63 fits. Negating the unsigned magnitude wraps it into the
// int64 value by modular conversion.
bool Decimal::TryGetInt64(int64_t& result) const noexcept {
  result = 0;
  UInt128 mantissa = Mantissa(*this);
  const UInt128 divisor = Pow10(scale_);
  if (mantissa % divisor != 0) return false;
  mantissa /= divisor;
  const UInt128 limit = static_cast<UInt128>(INT64_MAX) + (negative_ ? 1 : 0);
  if (mantissa > limit) return false;
  const auto magnitude = static_cast<uint64_t>(mantissa);
  result = negative_ ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// A negative zero passes, because only a nonzero negative magnitude fails.
bool Decimal::TryGetUInt64(uint64_t& result) const noexcept {
  result = 0;
  UInt128 mantissa = Mantissa(*this);
  const UInt128 divisor = Pow10(scale_);
  if (mantissa % divisor != 0) return false;
  mantissa /= divisor;
  if (mantissa > UINT64_MAX || (negative_ && mantissa != 0)) return false;
  result = static_cast<uint64_t>(mantissa);
  return true;
}

std::string Decimal::ToString() const { return ToString({}, CultureInfo::CurrentCulture()); }

std::string Decimal::ToString(std::string_view format, const CultureInfo& culture) const {
  std::string out;
  // Hands the digits (empty for zero), the scale and the sign to the shared formatter, which does
  // all the layout.
  NumberFormatting::AppendDecimal(out, DigitsOf(Mantissa(*this)), scale_, negative_, format, culture.NumberFormat());
  return out;
}

Decimal Decimal::Parse(std::string_view text, const CultureInfo& culture) {
  Internal::ScannedNumber number;
  if (!Internal::ScanNumber(text, Internal::NumberStyle::Number, culture.NumberFormat(), number)) {
    throw FormatException(Wordings::FormatInvalidString);
  }
  Decimal result;
  if (!FromDigits(number.digits, number.exponent, number.negative, result)) ThrowOverflow();
  return result;
}

// Returns false with a zero result whenever scanning fails, the integer part does not fit, or
// memory runs out.
bool Decimal::TryParse(std::string_view text, const CultureInfo& culture, Decimal& result) noexcept {
  result = Decimal();
  try {
    Internal::ScannedNumber number;
    if (Internal::ScanNumber(text, Internal::NumberStyle::Number, culture.NumberFormat(), number) &&
        FromDigits(number.digits, number.exponent, number.negative, result)) {
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  result = Decimal();
  return false;
}

int Decimal::Compare(const Decimal& left, const Decimal& right) noexcept {
  const bool leftZero = left.IsZero();
  const bool rightZero = right.IsZero();
  // Zeros are equal whatever their sign and scale.
  if (leftZero && rightZero) return 0;
  // A negative zero counts as non-negative, so -0 against 1 compares like 0 against 1.
  const bool leftNegative = left.negative_ && !leftZero;
  const bool rightNegative = right.negative_ && !rightZero;
  if (leftNegative != rightNegative) return leftNegative ? -1 : 1;
  // Same sign: compare magnitudes at a common scale.
  UInt128 a = Mantissa(left);
  UInt128 b = Mantissa(right);
  int scaleA = left.scale_;
  int scaleB = right.scale_;
  int magnitude = 0;
  // Scales m up to the target scale. Returns false when m x 10^(target - scale) would leave 128
  // bits, in which case the value is larger than any mantissa.
  auto raise = [](UInt128& m, int& scale, int target) {
    // False when m x 10^(target - scale) leaves 128 bits (it is then larger than any mantissa).
    while (scale < target) {
      if (m > (~static_cast<UInt128>(0)) / 10) return false;
      m *= 10;
      ++scale;
    }
    return true;
  };
  if (scaleA < scaleB) {
    // If a overflows while being raised, it surely exceeds b, which is below 2^96, so magnitude is
    // 1. For example, 1 at scale 0 against 1.0 (mantissa 10, scale 1) raises a to 10, and the two
    // are equal.
    magnitude = raise(a, scaleA, scaleB) ? (a < b ? -1 : (a > b ? 1 : 0)) : 1;
  } else {
    magnitude = raise(b, scaleB, scaleA) ? (a < b ? -1 : (a > b ? 1 : 0)) : -1;
  }
  // For two negatives, the larger magnitude is the smaller value, so the result flips.
  return leftNegative ? -magnitude : magnitude;
}

// Returns 0 for every zero and strips trailing fractional zeros, so 2.0 (mantissa 20, scale 1) and
// 2 (mantissa 2, scale 0) hash alike. This keeps Hash consistent with Compare.
std::size_t Decimal::Hash() const noexcept {
  if (IsZero()) return 0;
  UInt128 mantissa = Mantissa(*this);
  int scale = scale_;
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  std::size_t hash = std::hash<uint64_t>()(static_cast<uint64_t>(mantissa));
  hash ^= std::hash<uint64_t>()(static_cast<uint64_t>(mantissa >> 64) * 31 + static_cast<uint64_t>(scale)) +
          0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  // Only nonzero values reach this line, so inverting the hash for the sign cannot split equal
  // values.
  return negative_ ? ~hash : hash;
}

}  // namespace Platform
