// File: msg_reader/support/LittleEndian.h
//
// LoadLittleEndian: a 2-, 4- or 8-byte value (integer or floating point) from its little-endian
// bytes, whatever the machine's byte order. The caller has checked that sizeof(T) bytes are there.
//
// Example:
//   const auto type = Helpers::LoadLittleEndian<uint16_t>(entry.data());
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace RivUroraz::Helpers {

template <typename T>
T LoadLittleEndian(const uint8_t* bytes) noexcept {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  using Unsigned = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
  Unsigned value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
  return std::bit_cast<T>(value);
}

}  // namespace RivUroraz::Helpers
