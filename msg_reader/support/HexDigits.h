#pragma once

#include <cstdint>
#include <string_view>

namespace RivUroraz::Helpers {

// Reads hexadecimal digits of either case as an unsigned number. False when the text is empty or holds
// any other character (value is then unspecified). More than eight digits wrap, as unsigned arithmetic does.
inline bool TryParseHexDigits(std::string_view digits, uint32_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else return false;
    value = value * 16 + digit;
  }
  return true;
}

}  // namespace RivUroraz::Helpers
