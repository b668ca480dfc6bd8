// File: platform/encoding/Utf8.h
//
// UTF-8 and UTF-16 steps shared by the encoding backends: one character at a time with invalid
// input delimited by maximal subparts (Unicode's "U+FFFD substitution of maximal subparts"),
// validity scans, UTF-16 lengths and appending code points. Internal to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Platform::EncodingInternal {

struct Utf8Step {
  char32_t codePoint = 0;  // valid steps only
  uint8_t length = 0;      // bytes taken (at least 1)
  bool valid = false;
  bool incomplete = false;  // a valid prefix cut off by the end of the input (length = bytes left)
};

// Decodes the character at p (p < end).
inline Utf8Step NextUtf8(const uint8_t* p, const uint8_t* end) {
  Utf8Step step;
  uint8_t lead = p[0];
  if (lead < 0x80) {
    step.codePoint = lead;
    step.length = 1;
    step.valid = true;
    return step;
  }
  int need;
  uint8_t low = 0x80, high = 0xBF;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    step.length = 1;
    return step;
  }
  int taken = 1;
  for (int i = 0; i < need; ++i) {
    if (p + taken >= end) {
      step.length = static_cast<uint8_t>(taken);
      step.incomplete = true;
      return step;
    }
    uint8_t b = p[taken];
    if (b < low || b > high) {
      step.length = static_cast<uint8_t>(taken);
      return step;
    }
    cp = (cp << 6) | (b & 0x3F);
    low = 0x80;
    high = 0xBF;
    ++taken;
  }
  step.codePoint = cp;
  step.length = static_cast<uint8_t>(taken);
  step.valid = true;
  return step;
}

// Length of the longest prefix of [p, p + n) made of complete, valid characters.
inline size_t ValidUtf8Prefix(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    Utf8Step step = NextUtf8(p + i, p + n);
    if (!step.valid) break;
    i += step.length;
  }
  return i;
}

// UTF-16 length of valid UTF-8: one unit per character, two for four-byte characters.
inline size_t Utf16LengthOfValidUtf8(const char* text, size_t n) {
  size_t units = 0;
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    units += (b & 0xC0) != 0x80;
    units += b >= 0xF0;
  }
  return units;
}

inline size_t Utf16Length(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// Appends c (not a surrogate, at most U+10FFFF) to out; returns the bytes written (1-4).
inline size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

inline void AppendUtf8(std::string& out, char32_t c) {
  char buffer[4];
  out.append(buffer, EncodeUtf8(c, buffer));
}

inline bool IsValidUtf8(const std::string& text) {
  return ValidUtf8Prefix(reinterpret_cast<const uint8_t*>(text.data()), text.size()) == text.size();
}

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

}  // namespace Platform::EncodingInternal
