#pragma once

#include <cstdint>
#include <string_view>

namespace RivUroraz::Helpers {

// The value of one hexadecimal digit of either case, or -1 for any other character (including the
// negative end-of-input marks of character readers).
constexpr int HexDigitValue(int32_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads hexadecimal digits of either case as an unsigned number. False when the text is empty or holds
// any other character (value is then unspecified). More than eight digits wrap, as unsigned arithmetic does.
inline bool TryParseHexDigits(std::string_view digits, uint32_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

}  // namespace RivUroraz::Helpers
