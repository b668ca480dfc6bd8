// File: mime/utils/ByteExtensions.h
//
// The byte class table of the MIME model: one CharType flag set per byte value, fixed at compile
// time. Every character test of the parsers and encoders is one indexed load and a mask:
//
//   if (Missive::Utils::ByteExtensions::Is(c, CharType::IsAttrChar)) ...
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Missive::Utils {

enum class CharType : uint16_t {
  None = 0,
  IsAscii = 0x0001,                // 0-127
  IsAtom = 0x0002,                 // RFC 5322 atext, and every byte 128-255
  IsAttrChar = 0x0004,             // RFC 2231 attribute characters
  IsBlank = 0x0008,                // space and tab
  IsControl = 0x0010,              // 0-31 and 127-255
  IsDomainSafe = 0x0020,           // printable except [ \ ]
  IsEncodedPhraseSafe = 0x0040,    // letters, digits and ! * + - /
  IsEncodedWordSafe = 0x0080,      // 32-126 except ( ) < > @ , ; : " / [ ] ? . = _
  IsQuotedPrintableSafe = 0x0100,  // tab, and 32-126 except =
  IsSpace = 0x0200,                // space only
  IsSpecial = 0x0400,              // RFC 5322 specials
  IsTokenSpecial = 0x0800,         // RFC 2045 tspecials, controls and 127-255
  IsWhitespace = 0x1000,           // space, tab, CR, LF
  IsXDigit = 0x2000,               // 0-9 A-F a-f
  IsPhraseAtom = 0x4000,           // IsAtom plus [ ] and )
  IsFieldText = 0x8000,            // 33-126 except the colon
  IsAsciiAtom = 0x0003,            // IsAscii and IsAtom together
};

constexpr CharType operator|(CharType a, CharType b) noexcept {
  return static_cast<CharType>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
constexpr CharType operator&(CharType a, CharType b) noexcept {
  return static_cast<CharType>(static_cast<uint16_t>(a) & static_cast<uint16_t>(b));
}
constexpr CharType operator~(CharType a) noexcept { return static_cast<CharType>(~static_cast<uint16_t>(a)); }
constexpr CharType& operator|=(CharType& a, CharType b) noexcept { return a = a | b; }
constexpr CharType& operator&=(CharType& a, CharType b) noexcept { return a = a & b; }

// The character sets the table is defined with, character by character.
namespace CharSets {
inline constexpr std::string_view AtomSafe = "!#$%&'*+-/=?^_`{|}~";          // set A
inline constexpr std::string_view AttributeSpecials = "*'%()<>@,;:\\\"/[]?=";  // set R
inline constexpr std::string_view EncodedWordSpecials = "()<>@,;:\"/[]?.=_";   // set W
inline constexpr std::string_view Specials = "()<>[]:;@\\,.\"";                // set S
inline constexpr std::string_view TokenSpecials = "()<>@,;:\\\"/[]?=";          // set T
inline constexpr std::string_view Whitespace = " \t\r\n";                      // set X
inline constexpr std::string_view EncodedPhraseExtras = "!*+-/";
}  // namespace CharSets

namespace ByteExtensions {

namespace Internal {

constexpr bool Contains(std::string_view set, int c) noexcept { return set.find(static_cast<char>(c)) != set.npos; }
constexpr bool IsLetterOrDigit(int c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsHexDigit(int c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Each flag's members exactly as the flag table defines them.
constexpr CharType Classify(int c) noexcept {
  using namespace CharSets;
  CharType t = CharType::None;
  const bool printable = c >= 33 && c <= 126;
  const bool atom = IsLetterOrDigit(c) || Contains(AtomSafe, c) || c >= 128;
  if (c <= 127) t |= CharType::IsAscii;
  if (atom) t |= CharType::IsAtom;
  if (printable && !Contains(AttributeSpecials, c)) t |= CharType::IsAttrChar;
  if (c == ' ' || c == '\t') t |= CharType::IsBlank;
  if (c <= 31 || c >= 127) t |= CharType::IsControl;
  if (printable && c != '[' && c != '\\' && c != ']') t |= CharType::IsDomainSafe;
  if (IsLetterOrDigit(c) || Contains(EncodedPhraseExtras, c)) t |= CharType::IsEncodedPhraseSafe;
  if (c >= 32 && c <= 126 && !Contains(EncodedWordSpecials, c)) t |= CharType::IsEncodedWordSafe;
  if (c == '\t' || (c >= 32 && c <= 126 && c != '=')) t |= CharType::IsQuotedPrintableSafe;
  if (c == ' ') t |= CharType::IsSpace;
  if (Contains(Specials, c)) t |= CharType::IsSpecial;
  if (Contains(TokenSpecials, c) || c <= 31 || c >= 127) t |= CharType::IsTokenSpecial;
  if (Contains(Whitespace, c)) t |= CharType::IsWhitespace;
  if (IsHexDigit(c)) t |= CharType::IsXDigit;
  if (atom || c == '[' || c == ']' || c == ')') t |= CharType::IsPhraseAtom;
  if (printable && c != ':') t |= CharType::IsFieldText;
  return t;
}

constexpr std::array<CharType, 256> BuildTable() noexcept {
  std::array<CharType, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<size_t>(c)] = Classify(c);
  }
  return table;
}

}  // namespace Internal

// The 256 entries, one per byte value. Never changes.
inline constexpr std::array<CharType, 256> Table = Internal::BuildTable();

constexpr CharType GetCharType(uint8_t c) noexcept { return Table[c]; }

// Is: the byte carries any bit of mask (IsAsciiAtom: both of its bits).
constexpr bool Is(uint8_t c, CharType mask) noexcept {
  if (mask == CharType::IsAsciiAtom) {
    return (Table[c] & mask) == mask;
  }
  return (Table[c] & mask) != CharType::None;
}

constexpr bool IsQpSafe(uint8_t c) noexcept { return Is(c, CharType::IsQuotedPrintableSafe); }
constexpr bool IsWhitespace(uint8_t c) noexcept { return Is(c, CharType::IsWhitespace); }
constexpr bool IsBlank(uint8_t c) noexcept { return Is(c, CharType::IsBlank); }
constexpr bool IsXDigit(uint8_t c) noexcept { return Is(c, CharType::IsXDigit); }
constexpr bool IsAttrChar(uint8_t c) noexcept { return Is(c, CharType::IsAttrChar); }

// ToXDigit: the value 0-15 of a hexadecimal digit. Only meaningful for IsXDigit bytes (others
// give arbitrary values; nothing is checked).
constexpr uint8_t ToXDigit(uint8_t c) noexcept {
  if (c <= 64) return static_cast<uint8_t>(c - 48);
  if (c <= 96) return static_cast<uint8_t>(c - 55);
  return static_cast<uint8_t>(c - 87);
}

// The upper-case hexadecimal digits every encoder writes.
inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

}  // namespace ByteExtensions

}  // namespace Missive::Utils
