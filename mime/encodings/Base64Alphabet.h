// File: mime/encodings/Base64Alphabet.h
//
// Internal to the codecs: the base64 alphabet of RFC 4648 and the step that turns three bytes into
// four characters.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace Missive::Encodings::Internal {

inline constexpr char Base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value, so a triple takes two lookups instead of four.
inline constexpr auto Base64Pairs = [] {
  std::array<std::array<uint8_t, 2>, 4096> pairs{};
  for (size_t i = 0; i < pairs.size(); ++i) {
    pairs[i] = {static_cast<uint8_t>(Base64Chars[i >> 6]), static_cast<uint8_t>(Base64Chars[i & 63])};
  }
  return pairs;
}();

inline void EncodeTriple(uint8_t a, uint8_t b, uint8_t c, uint8_t* out) noexcept {
  const uint32_t v = (uint32_t{a} << 16) | (uint32_t{b} << 8) | c;
  uint8_t quartet[4];
  std::memcpy(quartet, Base64Pairs[v >> 12].data(), 2);
  std::memcpy(quartet + 2, Base64Pairs[v & 0xFFF].data(), 2);
  std::memcpy(out, quartet, 4);
}

// The last, padded quartet of one or two bytes.
inline void EncodeTail(const uint8_t* bytes, int count, uint8_t* out) noexcept {
  const uint8_t a = bytes[0];
  const uint8_t b = count > 1 ? bytes[1] : 0;
  out[0] = static_cast<uint8_t>(Base64Chars[a >> 2]);
  out[1] = static_cast<uint8_t>(Base64Chars[((a & 0x03) << 4) | (b >> 4)]);
  out[2] = count > 1 ? static_cast<uint8_t>(Base64Chars[(b & 0x0F) << 2]) : uint8_t{'='};
  out[3] = '=';
}

}  // namespace Missive::Encodings::Internal
