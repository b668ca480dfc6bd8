// ConversionHelpers::TryParseEnum: case-insensitive parsing of an enumeration from configuration
// text, without raising.
//
// Example:
//   Platform::FileAccess access;
//   if (ConversionHelpers::TryParseEnum("readwrite", access)) ...
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Enum.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

class ConversionHelpers {
 public:
  ConversionHelpers() = delete;

  // TryParseEnum: blank text gives false; otherwise the enumeration's parser (Enum.h) ignoring
  // case: names, comma-separated flag names, numbers. A parse failure gives false and leaves
  // value unchanged.
  [[nodiscard]] static bool TryParseEnum(std::string_view text, const Platform::EnumInfo& enumType, uint64_t& value) {
    if (Platform::IsNullOrWhiteSpace(text)) return false;
    uint64_t bits = 0;
    if (!enumType.TryParse(text, true, bits)) return false;
    value = bits;
    return true;
  }
  template <typename E>
  [[nodiscard]] static bool TryParseEnum(std::string_view text, E& value) {
    uint64_t bits = 0;
    if (!TryParseEnum(text, Platform::EnumOf<E>(), bits)) return false;
    value = Platform::EnumFromBits<E>(bits);
    return true;
  }
};

}  // namespace Inkwell::Internal
