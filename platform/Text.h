// Text helpers for UTF-8 strings: conversion to and from UTF-16, lengths and cuts counted in UTF-16
// code units, ordinal and ignore-case comparison, invariant casing and character classes.
//
// Text is std::string holding UTF-8. Wherever a length, an index or a cut is counted in characters,
// the count is in UTF-16 code units, and no cut ever splits a character. Every function accepts
// damaged UTF-8: each maximal subpart of an ill-formed sequence reads as one U+FFFD (one code unit),
// exactly as ToUtf16 converts it, and functions that return text return valid UTF-8.
//
// Example:
//   std::string name = "Grüße 😀";
//   Platform::Utf16Length(name);          // 8 (the emoji is a surrogate pair)
//   Platform::Utf16Prefix(name, 7);       // "Grüße " (the pair would be split, so it is left out)
//   Platform::EqualsOrdinalIgnoreCase("ΣΑΣ", "σας");  // true
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The platform's line end. Formats that fix CR LF write it themselves.
inline constexpr std::string_view NewLine = "\n";

inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// ---- Decoding ---------------------------------------------------------------------------------

// One decoded character: its code point (U+FFFD for an ill-formed sequence), the byte offset where
// it starts and its length in bytes. `valid` is false for a replaced ill-formed sequence.
struct Utf8CodePoint {
  char32_t value = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  bool valid = true;
};

// DecodeUtf8At: decodes the character that starts at byte `offset` (which must be below
// text.size()). An ill-formed sequence yields U+FFFD over its maximal subpart: the longest prefix
// of a well-formed sequence, or one byte (so ED A0 80 gives three replacements).
inline Utf8CodePoint DecodeUtf8At(std::string_view text, std::size_t offset) noexcept;

// Forward iteration over the characters of a text with their byte offsets:
//   for (Utf8CodePoint c : CodePoints(text)) ...
class CodePointIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Utf8CodePoint;
  using difference_type = std::ptrdiff_t;
  using pointer = const Utf8CodePoint*;
  using reference = const Utf8CodePoint&;

  CodePointIterator() = default;
  CodePointIterator(std::string_view text, std::size_t offset) noexcept : text_(text) { Load(offset); }

  const Utf8CodePoint& operator*() const noexcept { return current_; }
  const Utf8CodePoint* operator->() const noexcept { return &current_; }
  CodePointIterator& operator++() noexcept {
    Load(current_.offset + current_.length);
    return *this;
  }
  CodePointIterator operator++(int) noexcept {
    CodePointIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CodePointIterator& other) const noexcept { return current_.offset == other.current_.offset; }

 private:
  void Load(std::size_t offset) noexcept {
    if (offset < text_.size()) {
      current_ = DecodeUtf8At(text_, offset);
    } else {
      current_ = Utf8CodePoint{0, text_.size(), 0, true};
    }
  }

  std::string_view text_;
  Utf8CodePoint current_;
};

class CodePointRange {
 public:
  explicit CodePointRange(std::string_view text) noexcept : text_(text) {}
  CodePointIterator begin() const noexcept { return {text_, 0}; }
  CodePointIterator end() const noexcept { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

inline CodePointRange CodePoints(std::string_view text) noexcept { return CodePointRange(text); }

// ---- Conversion -------------------------------------------------------------------------------

// ToUtf16: UTF-8 to UTF-16; each maximal subpart of an ill-formed sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view utf8);

// ToUtf8: UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string ToUtf8(std::u16string_view utf16);

// ToValidUtf8: the text with each maximal subpart of an ill-formed sequence replaced by U+FFFD
// (a copy of the text when it is already valid).
std::string ToValidUtf8(std::string_view text);

// AppendUtf8: appends the UTF-8 form of a code point; a surrogate or a value above U+10FFFF
// appends U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

bool IsValidUtf8(std::string_view text) noexcept;

// ---- Lengths and cuts in UTF-16 code units ----------------------------------------------------

// Utf16Length: the number of UTF-16 code units of ToUtf16(text), without converting.
std::size_t Utf16Length(std::string_view text) noexcept;

// Utf16IndexFromByteOffset: the UTF-16 index of the character at a byte offset; an offset inside a
// character gives that character's index. An offset past the end is ArgumentOutOfRangeException.
std::size_t Utf16IndexFromByteOffset(std::string_view text, std::size_t byteOffset);

// ByteOffsetFromUtf16Index: the byte offset of the character at a UTF-16 index; an index between
// the two units of a surrogate pair gives the pair's offset; Utf16Length(text) gives text.size().
// An index past the end is ArgumentOutOfRangeException.
std::size_t ByteOffsetFromUtf16Index(std::string_view text, std::size_t utf16Index);

// Utf16Prefix: the longest prefix of at most maxUnits code units.
std::string Utf16Prefix(std::string_view text, std::size_t maxUnits);

// Utf16Suffix: the longest suffix of at most maxUnits code units.
std::string Utf16Suffix(std::string_view text, std::size_t maxUnits);

// Utf16Substring: the characters whose code units all lie in [start, start + length). The range is
// limited to the text (a start past the end gives ""), and a surrogate pair that either end of the
// range would split is left out.
std::string Utf16Substring(std::string_view text, std::size_t start, std::size_t length = std::string_view::npos);

// ---- Ordinal and ignore-case comparison -------------------------------------------------------
//
// Comparisons order texts as their UTF-16 forms would be ordered, unit by unit: a character above
// U+FFFF (a surrogate pair) sorts below U+E000..U+FFFF. Ignoring case, each character is first
// mapped by the invariant simple upper-case mapping (ToUpperInvariant of a code point); "ß" and
// "SS" therefore differ, as do "ı" and "I", while "σ", "ς" and "Σ" are equal.

int CompareOrdinal(std::string_view a, std::string_view b) noexcept;
int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept;
bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept;
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept;
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept;

// IndexOfIgnoreCase: the byte offset of the first match of `value` at or after byte `startOffset`
// that begins on a character, or npos; an empty value matches at startOffset (npos past the end).
std::size_t IndexOfIgnoreCase(std::string_view text, std::string_view value, std::size_t startOffset = 0) noexcept;

// HashOrdinalIgnoreCase: equal for texts that EqualsOrdinalIgnoreCase calls equal.
std::size_t HashOrdinalIgnoreCase(std::string_view text) noexcept;

// Functors for containers; all are transparent, so lookups take std::string_view without a copy:
//   std::unordered_map<std::string, int, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> map;
//   map.find(std::string_view("Content-Type"));
struct OrdinalEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};
struct OrdinalHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
struct OrdinalLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return CompareOrdinal(a, b) < 0; }
};
struct OrdinalIgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsOrdinalIgnoreCase(a, b); }
};
struct OrdinalIgnoreCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return HashOrdinalIgnoreCase(text); }
};
struct OrdinalIgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return CompareOrdinalIgnoreCase(a, b) < 0; }
};

// ---- Invariant casing -------------------------------------------------------------------------
//
// Simple (one-to-one) case mappings of the invariant culture: U+0131 (dotless i) upper-cases to
// itself and U+0130 (I with dot) lower-cases to itself; everything else follows the Unicode simple
// mappings. Strings map character by character, so "ß" stays "ß".

char32_t ToUpperInvariant(char32_t codePoint) noexcept;
char32_t ToLowerInvariant(char32_t codePoint) noexcept;
// One UTF-16 unit on its own: a surrogate is returned unchanged.
char16_t ToUpperInvariant(char16_t unit) noexcept;
char16_t ToLowerInvariant(char16_t unit) noexcept;
std::string ToUpperInvariant(std::string_view text);
std::string ToLowerInvariant(std::string_view text);

// ---- Character classes ------------------------------------------------------------------------

// IsWhiteSpace: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000 (not U+200B or U+FEFF).
bool IsWhiteSpace(char32_t codePoint) noexcept;
// Letters are the general categories Lu, Ll, Lt, Lm and Lo; digits are Nd. A surrogate code point
// (a UTF-16 unit on its own) is neither.
bool IsLetter(char32_t codePoint) noexcept;
bool IsDigit(char32_t codePoint) noexcept;
bool IsLetterOrDigit(char32_t codePoint) noexcept;

constexpr bool IsSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsHighSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogatePair(char32_t high, char32_t low) noexcept {
  return IsHighSurrogate(high) && IsLowSurrogate(low);
}
// The code point of a surrogate pair (IsSurrogatePair must hold).
constexpr char32_t ToCodePoint(char32_t high, char32_t low) noexcept {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Trim, TrimStart, TrimEnd: the text without the leading and/or trailing IsWhiteSpace characters.
std::string_view Trim(std::string_view text) noexcept;
std::string_view TrimStart(std::string_view text) noexcept;
std::string_view TrimEnd(std::string_view text) noexcept;

// IsNullOrWhiteSpace: true for an absent text (null pointer, empty optional), an empty one, or one
// made only of IsWhiteSpace characters.
bool IsNullOrWhiteSpace(std::string_view text) noexcept;
bool IsNullOrWhiteSpace(const std::string& text) noexcept;
bool IsNullOrWhiteSpace(const char* text) noexcept;
bool IsNullOrWhiteSpace(const std::optional<std::string>& text) noexcept;

// ---- Formatting -------------------------------------------------------------------------------

// ToHex: the hexadecimal digits of value, zero-padded to at least `digits` ("000C" for 12 and 4).
std::string ToHex(std::uint64_t value, int digits = 1, bool upper = true);

// ---- Inline definitions -----------------------------------------------------------------------

inline Utf8CodePoint DecodeUtf8At(std::string_view text, std::size_t offset) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + offset;
  const std::size_t available = text.size() - offset;
  const unsigned b0 = p[0];
  auto isTail = [](unsigned b) { return (b & 0xC0u) == 0x80u; };
  if (b0 < 0x80) return {b0, offset, 1, true};
  if (b0 < 0xC2) return {ReplacementCharacter, offset, 1, false};
  if (b0 < 0xE0) {
    if (available >= 2 && isTail(p[1])) return {((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu), offset, 2, true};
    return {ReplacementCharacter, offset, 1, false};
  }
  if (b0 < 0xF0) {
    const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
    if (available < 2 || p[1] < low || p[1] > high) return {ReplacementCharacter, offset, 1, false};
    if (available < 3 || !isTail(p[2])) return {ReplacementCharacter, offset, 2, false};
    return {((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu), offset, 3, true};
  }
  if (b0 < 0xF5) {
    const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
    if (available < 2 || p[1] < low || p[1] > high) return {ReplacementCharacter, offset, 1, false};
    if (available < 3 || !isTail(p[2])) return {ReplacementCharacter, offset, 2, false};
    if (available < 4 || !isTail(p[3])) return {ReplacementCharacter, offset, 3, false};
    return {((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu), offset, 4,
            true};
  }
  return {ReplacementCharacter, offset, 1, false};
}

}  // namespace Platform
