#include "charset_detection/StatusText.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace CharsetDetection::Core {

std::string ShortestText(float value) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (error != std::errc{}) return {};
  return std::string(buffer.data(), end);
}

std::string StatusNumberText(float value) {
  constexpr int kSignificantDigits = 7;  // a float's digits in custom formats
  constexpr size_t kMinDecimals = 2;
  constexpr int kMaxDecimals = 16;
  std::array<char, 64> buffer{};
  // The seven significant digits and the exponent: "-6.666667e-01".
  const std::to_chars_result scientific =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value),
                    std::chars_format::scientific, kSignificantDigits - 1);
  if (scientific.ec != std::errc{}) return {};
  const std::string_view text(buffer.data(), static_cast<size_t>(scientific.ptr - buffer.data()));
  const bool negative = text.front() == '-';
  const size_t exponentAt = text.find('e');
  if (exponentAt == std::string_view::npos) return std::string(text);  // "nan", "inf"
  int exponent = 0;
  std::from_chars(text.data() + exponentAt + 1 + (text[exponentAt + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  std::string integerPart(1, '0');
  std::string fraction;
  if (exponent < -(kMaxDecimals - kSignificantDigits + 1)) {
    // Past sixteen decimals: round there instead.
    const std::to_chars_result fixed =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value < 0 ? -value : value),
                      std::chars_format::fixed, kMaxDecimals);
    const std::string_view fixedText(buffer.data(), static_cast<size_t>(fixed.ptr - buffer.data()));
    const size_t point = fixedText.find('.');
    integerPart = std::string(fixedText.substr(0, point));
    fraction = std::string(fixedText.substr(point + 1));
  } else {
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, exponentAt - (negative ? 1 : 0))) {
      if (c != '.') digits += c;
    }
    if (exponent >= 0) {
      const size_t integerDigits = static_cast<size_t>(exponent) + 1;
      if (digits.size() < integerDigits) digits.append(integerDigits - digits.size(), '0');
      integerPart = digits.substr(0, integerDigits);
      fraction = digits.substr(integerDigits);
    } else {
      fraction.assign(static_cast<size_t>(-exponent - 1), '0');
      fraction.append(digits);
    }
  }
  if (fraction.size() < kMinDecimals) fraction.append(kMinDecimals - fraction.size(), '0');
  while (fraction.size() > kMinDecimals && fraction.back() == '0') fraction.pop_back();
  const bool zero = integerPart.find_first_not_of('0') == std::string::npos &&
                    fraction.find_first_not_of('0') == std::string::npos;
  std::string result;
  if (negative && !zero) result.push_back('-');
  result.append(integerPart);
  result.push_back('.');
  result.append(fraction);
  return result;
}

}  // namespace CharsetDetection::Core
