// A 128-bit globally unique identifier. Fields follow the standard layout: a 32-bit, two 16-bit
// fields and eight bytes; in byte form the first three fields are little-endian. Text is lower-case
// hexadecimal. Ordering compares the fields as unsigned numbers in order, which is the order of
// their text; std::hash is specialised below.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace Platform {

class Guid {
 public:
  // The empty GUID (all zero).
  constexpr Guid() noexcept = default;
  // From 16 bytes in the standard layout; another length is ArgumentException ("b").
  explicit Guid(ByteSpan bytes);
  constexpr Guid(uint32_t a, uint16_t b, uint16_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h,
                 uint8_t i, uint8_t j, uint8_t k) noexcept
      : a_(a), b_(b), c_(c), d_{d, e, f, g, h, i, j, k} {}

  static constexpr Guid Empty() noexcept { return Guid(); }
  // A random GUID (version 4, variant 10xx) from the installed random source (RandomSource.h).
  static Guid NewGuid();

  // Text forms. Leading and trailing ASCII white space is ignored; hexadecimal digits in either case.
  //   D  xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx     N  32 digits
  //   B  {D}   P  (D)   X  {0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}}
  // Parse recognises all five forms (X with white space anywhere and 1 to 8, 4, 4 and 2 digits per
  // field); anything else is FormatException. ParseExact accepts only the form named by format (one
  // of D, N, B, P, X in either case; another format is FormatException too).
  static Guid Parse(std::string_view input);
  static bool TryParse(std::string_view input, Guid& result) noexcept;
  static Guid ParseExact(std::string_view input, std::string_view format);
  static bool TryParseExact(std::string_view input, std::string_view format, Guid& result) noexcept;

  // The 16 bytes in the standard layout.
  std::array<uint8_t, 16> ToByteArray() const noexcept;
  // The D form.
  std::string ToString() const;
  // Format empty or one of D, N, B, P, X (either case; output is always lower-case); another
  // format is FormatException.
  std::string ToString(std::string_view format) const;

  // The version number (the high four bits of the third field; 4 for NewGuid).
  constexpr int Version() const noexcept { return c_ >> 12; }
  size_t Hash() const noexcept;

  friend constexpr bool operator==(const Guid&, const Guid&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Guid&, const Guid&) noexcept = default;

 private:
  uint32_t a_ = 0;
  uint16_t b_ = 0;
  uint16_t c_ = 0;
  std::array<uint8_t, 8> d_{};
};

}  // namespace Platform

template <>
struct std::hash<Platform::Guid> {
  size_t operator()(const Platform::Guid& guid) const noexcept { return guid.Hash(); }
};
