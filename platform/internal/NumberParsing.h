// Internal to platform/: the number scanner behind the culture parsers of Number.h and
// Decimal::Parse. Do not include from other folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {
class NumberFormatInfo;
}

namespace Platform::Internal {

// The shapes a number text may take (the original's number styles of its Parse functions).
enum class NumberStyle {
  Integer,  // blanks around, a leading sign, digits
  Float,    // Integer plus decimal separator, group separators, exponent, NaN and infinity symbols
  Number,   // Integer plus decimal separator, group separators and a trailing sign; no exponent
};

struct ScannedNumber {
  enum class Kind { Finite, NaN, PositiveInfinity, NegativeInfinity };
  Kind kind = Kind::Finite;
  bool negative = false;
  std::string digits;    // every digit read, without leading zeros (empty for zero)
  int64_t exponent = 0;  // value = digits x 10^exponent
};

// Reads a whole text as a number of the style under the culture's symbols; false when the text
// is not such a number.
bool ScanNumber(std::string_view text, NumberStyle style, const NumberFormatInfo& info, ScannedNumber& number);

}  // namespace Platform::Internal
