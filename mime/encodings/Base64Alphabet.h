// File: mime/encodings/Base64Alphabet.h
//
// Internal to the codecs: the base64 alphabet of RFC 4648 and the step that turns three bytes into
// four characters.
#pragma once

#include <cstdint>

namespace Missive::Encodings::Internal {

inline constexpr char Base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline void EncodeTriple(uint8_t a, uint8_t b, uint8_t c, uint8_t* out) noexcept {
  out[0] = static_cast<uint8_t>(Base64Chars[a >> 2]);
  out[1] = static_cast<uint8_t>(Base64Chars[((a & 0x03) << 4) | (b >> 4)]);
  out[2] = static_cast<uint8_t>(Base64Chars[((b & 0x0F) << 2) | (c >> 6)]);
  out[3] = static_cast<uint8_t>(Base64Chars[c & 0x3F]);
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
