// Internal to platform/: the number scanner behind the culture parsers of Number.h and
// Decimal::Parse. Do not include from other folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Wordings.h"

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

// The overflow message of an integral type ("Value was either too large or too small for ...").
template <typename T>
constexpr const char* OverflowText() {
  if constexpr (std::is_same_v<T, int8_t>) return Wordings::SByteOverflow;
  if constexpr (std::is_same_v<T, uint8_t>) return Wordings::ByteOverflow;
  if constexpr (std::is_same_v<T, int16_t>) return Wordings::Int16Overflow;
  if constexpr (std::is_same_v<T, uint16_t>) return Wordings::UInt16Overflow;
  if constexpr (std::is_same_v<T, int32_t>) return Wordings::Int32Overflow;
  if constexpr (std::is_same_v<T, uint32_t>) return Wordings::UInt32Overflow;
  if constexpr (std::is_same_v<T, int64_t>) return Wordings::Int64Overflow;
  return Wordings::UInt64Overflow;
}

}  // namespace Platform::Internal
