// Internal to platform/: do not include from other folders.
//
// The UTF-16 length of UTF-8 text, for the formatting code that pads to a width in UTF-16 units.
// Ill-formed bytes count one unit each, as the U+FFFD that replaces them in UTF-16.
#pragma once

#include <cstddef>
#include <string_view>

namespace Platform::Internal {

inline size_t Utf16Length(std::string_view text) noexcept {
  size_t units = 0;
  size_t i = 0;
  const size_t size = text.size();
  while (i < size) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    size_t valid = 1;
    while (valid < length && i + valid < size && (static_cast<unsigned char>(text[i + valid]) & 0xC0) == 0x80) ++valid;
    if (valid == length && length > 1) {
      units += length == 4 ? 2 : 1;
      i += length;
    } else {
      units += 1;
      i += valid;
    }
  }
  return units;
}

}  // namespace Platform::Internal
