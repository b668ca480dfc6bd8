/*
 * Checks the compile-time byte class table by rebuilding it a second way and comparing all 256
 * entries. The rebuild applies range rules per byte, then adds and removes the named sets. The
 * file also checks the set sizes, sample bytes and ToXDigit.
 */
#include "mime/utils/ByteExtensions.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace {

using Missive::Utils::CharType;
namespace ByteExtensions = Missive::Utils::ByteExtensions;
namespace CharSets = Missive::Utils::CharSets;

// The table rebuilt step by step as the class definitions' build procedure runs it: per byte the
// range rules, then the named sets added and removed in a fixed order.
std::array<CharType, 256> BuildByTheSteps() {
  std::array<CharType, 256> table{};
  auto set = [&](std::string_view chars, CharType mask) {
    for (char c : chars) table[static_cast<uint8_t>(c)] |= mask;
  };
  auto remove = [&](std::string_view chars, CharType mask) {
    for (char c : chars) table[static_cast<uint8_t>(c)] &= ~mask;
  };
  for (int c = 0; c < 256; ++c) {
    CharType& t = table[static_cast<size_t>(c)];
    if (c < 127) {
      if (c < 32) t |= CharType::IsControl | CharType::IsTokenSpecial;
      if (c > 32) t |= CharType::IsAttrChar;
      // '=' is excluded here from both flags. EncodedWordSpecials also holds '=', so its later
      // removal would cover IsEncodedWordSafe anyway, but IsQuotedPrintableSafe depends on this
      // check alone.
      if (c >= 32 && c != '=') t |= CharType::IsEncodedWordSafe | CharType::IsQuotedPrintableSafe;
      const bool digit = c >= '0' && c <= '9';
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (digit || letter) t |= CharType::IsAtom | CharType::IsEncodedPhraseSafe | CharType::IsPhraseAtom;
      if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) t |= CharType::IsXDigit;
      if (c > 32) {
        if (c != ':') t |= CharType::IsFieldText;
        if (c != '[' && c != '\\' && c != ']') t |= CharType::IsDomainSafe;
      }
      t |= CharType::IsAscii;
    } else if (c == 127) {
      t |= CharType::IsAscii | CharType::IsControl | CharType::IsTokenSpecial;
    } else {
      // Bytes 128-255 get the atom flags together with IsControl and IsTokenSpecial, matching
      // Classify's c >= 128 and c >= 127 rules. Byte 127 is ASCII and a control but has neither
      // atom flag.
      t |= CharType::IsAtom | CharType::IsPhraseAtom | CharType::IsControl | CharType::IsTokenSpecial;
    }
  }
  // Tab is the only byte below 32 that becomes IsQuotedPrintableSafe, because the range rule above
  // starts at 32.
  table['\t'] |= CharType::IsBlank | CharType::IsQuotedPrintableSafe;
  table[' '] |= CharType::IsBlank | CharType::IsSpace;
  set(CharSets::Whitespace, CharType::IsWhitespace);
  set(CharSets::AtomSafe, CharType::IsAtom | CharType::IsPhraseAtom);
  set(CharSets::TokenSpecials, CharType::IsTokenSpecial);
  set(CharSets::Specials, CharType::IsSpecial);
  remove(CharSets::Specials, CharType::IsAtom | CharType::IsPhraseAtom);
  remove(CharSets::EncodedWordSpecials, CharType::IsEncodedWordSafe);
  // This leaves IsAttrChar on printable bytes outside AttributeSpecials, the same rule Classify
  // applies directly.
  remove(CharSets::AttributeSpecials, CharType::IsAttrChar);
  set("!*+-/", CharType::IsEncodedPhraseSafe);
  set("[])", CharType::IsPhraseAtom);
  return table;
}

TEST(ByteExtensions, TheFlagTableEqualsTheStepByStepBuild) {
  const auto rebuilt = BuildByTheSteps();
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(static_cast<int>(ByteExtensions::Table[static_cast<size_t>(c)]), static_cast<int>(rebuilt[static_cast<size_t>(c)]))
        << "byte " << c;
  }
}

TEST(ByteExtensions, SetsHaveTheirSizes) {
  // Sizes count characters, not source spelling: each escaped backslash or quote counts once, so
  // AttributeSpecials has 18.
  EXPECT_EQ(CharSets::AtomSafe.size(), 19u);
  EXPECT_EQ(CharSets::AttributeSpecials.size(), 18u);
  EXPECT_EQ(CharSets::EncodedWordSpecials.size(), 16u);
  EXPECT_EQ(CharSets::Specials.size(), 13u);
  EXPECT_EQ(CharSets::TokenSpecials.size(), 15u);
}

TEST(ByteExtensions, ClassesOfTellingBytes) {
  using ByteExtensions::Is;
  EXPECT_TRUE(Is('=', CharType::IsAtom));
  // Is with a combined mask is true when any bit matches, so false here means '=' has neither
  // flag.
  EXPECT_FALSE(Is('=', CharType::IsQuotedPrintableSafe | CharType::IsEncodedWordSafe));
  EXPECT_TRUE(Is('_', CharType::IsAtom));
  EXPECT_FALSE(Is('_', CharType::IsEncodedWordSafe));
  EXPECT_TRUE(Is(')', CharType::IsPhraseAtom));
  EXPECT_FALSE(Is(')', CharType::IsAtom));
  EXPECT_TRUE(Is('.', CharType::IsSpecial));
  EXPECT_TRUE(Is('.', CharType::IsDomainSafe));
  EXPECT_FALSE(Is('.', CharType::IsAtom));
  EXPECT_TRUE(Is(200, CharType::IsAtom));
  EXPECT_TRUE(Is(200, CharType::IsControl));
  EXPECT_TRUE(Is(200, CharType::IsTokenSpecial));
  EXPECT_FALSE(Is(200, CharType::IsAscii));
  // IsAsciiAtom requires both bits: byte 200 has IsAtom but not IsAscii, so it fails, while 'a'
  // has both.
  EXPECT_FALSE(Is(200, CharType::IsAsciiAtom));
  EXPECT_TRUE(Is('a', CharType::IsAsciiAtom));
  EXPECT_EQ(ByteExtensions::GetCharType(' '), CharType::IsAscii | CharType::IsEncodedWordSafe |
                                                   CharType::IsQuotedPrintableSafe | CharType::IsBlank |
                                                   CharType::IsSpace | CharType::IsWhitespace);
}

TEST(ByteExtensions, ToXDigitReadsBothCases) {
  // ToXDigit picks its offset by range: 'a' (97) is above 96, so 97 - 87 = 10; 'A' (65) gives 65 -
  // 55 = 10; '9' (57) gives 57 - 48 = 9.
  const std::string_view digits = "0123456789abcdefABCDEF";
  const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (size_t i = 0; i < digits.size(); ++i) {
    EXPECT_EQ(ByteExtensions::ToXDigit(static_cast<uint8_t>(digits[i])), values[i]) << digits[i];
  }
}

}  // namespace
