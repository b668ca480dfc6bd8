/*
 * Parses a size text into a byte count. The unit suffix is split off and mapped to a power-of-two
 * factor. The number is read by hand into a 128-bit integer part and a list of fraction digits.
 * Their product with the factor is formed exactly, and only then are the sign and the 64-bit range
 * checked.
 */
#include "msg_reader/mime/SizeParser.h"

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Decode {

namespace {

__extension__ typedef unsigned __int128 UInt128;

int64_t UnitFactor(const std::string& unit) {
  if (unit.empty() || unit == "B") return 1;
  if (unit == "KB") return int64_t{1} << 10;
  if (unit == "MB") return int64_t{1} << 20;
  if (unit == "GB") return int64_t{1} << 30;
  if (unit == "TB") return int64_t{1} << 40;
  throw Platform::ArgumentException("illegal or unknown unit: \"" + unit + "\"", "unit");
}

[[noreturn]] void ThrowFormat() { throw Platform::FormatException("Input string was not in a correct format."); }
[[noreturn]] void ThrowOverflow() { throw Platform::OverflowException("Value was either too large or too small for an Int64."); }

}  // namespace

int64_t SizeParser::Parse(std::string_view text) {
  const std::string_view trimmed = Platform::Trim(text);
  size_t unitStart = trimmed.size();
  // Walks back from the end over characters that are neither digits nor spaces. So "1.2." yields
  // the unit "." and an ArgumentException rather than a format error.
  while (unitStart > 0) {
    const char c = trimmed[unitStart - 1];
    if ((c >= '0' && c <= '9') || c == ' ') break;
    --unitStart;
  }
  const int64_t factor = UnitFactor(Platform::ToUpperInvariant(trimmed.substr(unitStart)));
  const std::string_view number = Platform::Trim(trimmed.substr(0, unitStart));

  size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '-' || number[i] == '+')) negative = number[i++] == '-';
  // Integer part, with "," group separators after its first digit.
  const UInt128 limit = UInt128{1} << 64;
  UInt128 integer = 0;
  bool anyDigit = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c >= '0' && c <= '9') {
      integer = integer * 10 + static_cast<unsigned>(c - '0');
      if (integer >= limit) ThrowOverflow();
      anyDigit = true;
    } else if (c == ',' && anyDigit) {
      continue;
    } else {
      break;
    }
  }
  // Fraction digits: their product with the factor is carried out digit by digit, exactly.
  std::vector<uint8_t> fraction;
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      fraction.push_back(static_cast<uint8_t>(number[i] - '0'));
      anyDigit = true;
    }
  }
  if (i != number.size() || !anyDigit) ThrowFormat();

  // This is the long multiplication of the fraction by the factor, working from the last digit.
  // Only the carry is kept, so the final carry equals floor(0.fff x factor). For "1.5 KB", 5 x
  // 1024 = 5120 gives a carry of 512, and the result is 1024 + 512 = 1536.
  uint64_t carry = 0;
  for (size_t d = fraction.size(); d-- > 0;) {
    const uint64_t t = fraction[d] * static_cast<uint64_t>(factor) + carry;
    carry = t / 10;
  }
  const UInt128 magnitude = integer * static_cast<uint64_t>(factor) + carry;  // integer < 2^64, factor <= 2^40
  if (negative) {
    // The negative range reaches 2^63, one further than the positive range, so that magnitude maps
    // straight to INT64_MIN instead of being negated.
    if (magnitude > (UInt128{1} << 63)) ThrowOverflow();
    return magnitude == (UInt128{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > static_cast<UInt128>(INT64_MAX)) ThrowOverflow();
  return static_cast<int64_t>(magnitude);
}

}  // namespace RivUroraz::Mime::Decode
