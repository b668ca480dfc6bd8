/*
 * Tests the Encoding registry and its conversions against fixed samples, whole-page round trips,
 * preamble detection and random input. Each test fetches encodings through Encoding::GetEncoding
 * or TryGetEncoding and converts with GetString and GetBytes. It then checks either known byte and
 * text pairs or that methods agree with each other: counting against converting, and the max
 * counts against actual sizes. The helpers label traces with hex bytes and measure decoded text in
 * UTF-16 code units, the unit that the char counts and max counts are compared in.
 */
#include "platform/Encoding.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/encoding/CodePageTable.h"

namespace {

using Platform::Bytes;
using Platform::DecoderFallback;
using Platform::Encoding;
using Platform::EncoderFallback;

// Renders bytes as two-digit upper-case hex cells, each followed by a space, for SCOPED_TRACE
// labels; {0x0A, 0xFF} gives "0A FF ". The four-char cell holds the two digits, the space and
// snprintf's terminator.
std::string Hex(const Bytes& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X ", b);
    text += cell;
  }
  return text;
}

// Counts the UTF-16 code units of UTF-8 text. Each byte that is not a continuation byte (10xxxxxx)
// starts one unit, and a four-byte lead (0xF0 and up) adds a second unit for the surrogate pair,
// so "a😀" is 1 + 2 = 3. Bytes are counted this way without checking that the sequence is well
// formed.
size_t Utf16Length(const std::string& text) {
  size_t units = 0;
  for (unsigned char c : text) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  return units;
}

// Checks that page 1252 maps its unassigned bytes to the C1 controls of the same number. ASCII and
// Latin1 replace what they cannot hold with '?', and UTF-16 and UTF-32 carry a supplementary
// character as a surrogate pair or as one four-byte unit.
TEST(Encoding, WellKnownSamples) {
  auto cp1252 = Encoding::GetEncoding(1252);
  EXPECT_EQ(cp1252->GetString(Bytes{0x80}), "€");
  EXPECT_EQ(cp1252->GetString(Bytes{0x81, 0x8D, 0x8F, 0x90, 0x9D}), "\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(Encoding::ASCII()->GetString(Bytes{0x41, 0xE9}), "A?");
  EXPECT_EQ(Encoding::ASCII()->GetBytes("é"), Bytes{'?'});
  std::string all;
  Bytes every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<uint8_t>(b));
  all = Encoding::Latin1()->GetString(every);
  // Latin1 decodes each of the 256 bytes to exactly one character, so the text is 256 units long
  // and encodes back byte for byte.
  EXPECT_EQ(Utf16Length(all), 256u);
  EXPECT_EQ(Encoding::Latin1()->GetBytes(all), every);
  // U+0100 lies just past Latin1's range, so the default fallback writes '?'.
  EXPECT_EQ(Encoding::Latin1()->GetBytes("Ā"), Bytes{'?'});
  // Unicode is little-endian UTF-16: 'a' is 61 00, and U+1F600 becomes the surrogates D83D DE00,
  // each written low byte first.
  EXPECT_EQ(Encoding::Unicode()->GetBytes("a😀"), (Bytes{0x61, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(Encoding::BigEndianUnicode()->GetString(Bytes{0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00}), "a😀");
  EXPECT_EQ(Encoding::UTF32()->GetString(Bytes{0x00, 0xF6, 0x01, 0x00}), "😀");
  // Little-endian 00 00 11 00 is 0x110000, one past the highest Unicode code point, so it decodes
  // to U+FFFD.
  EXPECT_EQ(Encoding::UTF32()->GetString(Bytes{0x00, 0x00, 0x11, 0x00}), "\uFFFD");
}

// Every provided single-byte page: decode each byte, encode the text back. Bytes with a
// round-trip mapping come back unchanged; the one-way bytes are exactly these.
TEST(Encoding, SingleBytePagesRoundTrip) {
  // Lists the expected one-way bytes per page. A value is the byte that the decoded character
  // encodes back to, or -1 where encoding it throws. A page missing from this map must round-trip
  // every byte it can decode.
  const std::map<int, std::map<int, int>> oneWay = {  // byte -> byte it encodes back to (-1: none)
      {20838, {{0x51, 0xED}, {0xCA, 0xEE}, {0xE1, 0xEF}, {0xFD, 0xFA}, {0xFE, 0xFB}}},
      // The generated Arabic and Hebrew tables decode the left-to-right ASCII copies to ASCII; those
      // characters encode to the right-to-left copies (Hebrew mirrors the brackets).
      {10004, {{0x20, 0xA0}, {0x21, 0xA1}, {0x22, 0xA2}, {0x23, 0xA3}, {0x24, 0xA4}, {0x26, 0xA6}, {0x27, 0xA7},
               {0x28, 0xA8}, {0x29, 0xA9}, {0x2A, 0xAA}, {0x2B, 0xAB}, {0x2D, 0xAD}, {0x2E, 0xAE}, {0x2F, 0xAF},
               {0x3A, 0xBA}, {0x3C, 0xBC}, {0x3D, 0xBD}, {0x3E, 0xBE}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0x5D, 0xDD},
               {0x5E, 0xDE}, {0x5F, 0xDF}, {0x7B, 0xFB}, {0x7C, 0xFC}, {0x7D, 0xFD}}},
      {10005, {{0x20, 0xA0}, {0x21, 0xA1}, {0x22, 0xA2}, {0x23, 0xA3}, {0x24, 0xA4}, {0x25, 0xA5}, {0x27, 0xA7},
               {0x28, 0xA9}, {0x29, 0xA8}, {0x2A, 0xAA}, {0x2B, 0xAB}, {0x2C, 0xAC}, {0x2D, 0xAD}, {0x2E, 0xAE},
               {0x2F, 0xAF}, {0x30, 0xB0}, {0x31, 0xB1}, {0x32, 0xB2}, {0x33, 0xB3}, {0x34, 0xB4}, {0x35, 0xB5},
               {0x36, 0xB6}, {0x37, 0xB7}, {0x38, 0xB8}, {0x39, 0xB9}, {0x3A, 0xBA}, {0x3B, 0xBB}, {0x3C, 0xBC},
               {0x3D, 0xBD}, {0x3E, 0xBE}, {0x3F, 0xBF}, {0x5B, 0xFE}, {0x5D, 0xFC}, {0x7B, 0xFD}, {0x7C, 0xFF},
               {0x7D, 0xFB}, {0x81, -1}, {0xC0, -1}, {0xDE, -1}}},
      // Thai tone marks with Apple's presentation hints: several code points, decode only.
      {10021, {{0x83, -1}, {0x84, -1}, {0x85, -1}, {0x86, -1}, {0x87, -1}, {0x88, -1}, {0x89, -1}, {0x8A, -1},
               {0x8B, -1}, {0x8C, -1}, {0x8F, -1}, {0x92, -1}, {0x93, -1}, {0x94, -1}, {0x95, -1}, {0x96, -1},
               {0x97, -1}, {0x98, -1}, {0x99, -1}, {0x9A, -1}, {0x9B, -1}, {0x9C, -1}}},
  };
  // Counts the single-byte pages actually tested, so the final check fails if the table list
  // shrinks or stops loading.
  int pages = 0;
  for (const auto& page : Platform::EncodingInternal::AllCodePages()) {
    // Exception fallbacks make unmapped bytes and characters throw, instead of becoming '?', which
    // would look like a one-way mapping to byte 0x3F.
    auto encoding = Encoding::TryGetEncoding(page.codePage, EncoderFallback::ExceptionFallback(),
                                             DecoderFallback::ExceptionFallback());
    // Skips pages that TryGetEncoding cannot supply (null) and multi-byte pages.
    if (!encoding || !encoding->IsSingleByte()) continue;
    ++pages;
    SCOPED_TRACE(page.codePage);
    std::map<int, int> found;
    for (int b = 0; b < 256; ++b) {
      Bytes in{static_cast<uint8_t>(b)};
      std::string text;
      try {
        text = encoding->GetString(in);
      } catch (const Platform::DecoderFallbackException&) {
        continue;  // no mapping: nothing to round-trip
      }
      Bytes back;
      try {
        back = encoding->GetBytes(text);
      } catch (const Platform::EncoderFallbackException&) {
        found[b] = -1;
        continue;
      }
      // A result that is not a single byte is recorded as -2, a value no expectation holds, so
      // that case always fails the comparison.
      if (back != in) found[b] = back.size() == 1 ? back[0] : -2;
    }
    auto expected = oneWay.find(page.codePage);
    const std::map<int, int> none;
    // Compares whole maps, so an unexpected one-way byte fails, and so does an expected one that
    // now round-trips.
    EXPECT_EQ(found, expected == oneWay.end() ? none : expected->second);
  }
  EXPECT_GE(pages, 80);
}

// Covers a double-byte page (1361) and a Mac single-byte page looked up by name. It also covers
// page 20106, where bytes 0x5B and 0x7E decode to letters rather than to the ASCII bracket and
// tilde.
TEST(Encoding, GlibcPagesConvert) {
  auto johab = Encoding::GetEncoding(1361);
  EXPECT_FALSE(johab->IsSingleByte());
  EXPECT_EQ(johab->GetString(Bytes{0x88, 0x61, 0x41}), "가A");
  EXPECT_EQ(johab->GetBytes("가A"), (Bytes{0x88, 0x61, 0x41}));
  EXPECT_EQ(johab->GetString(Bytes{0x88}), "?");  // incomplete at the end: one sequence
  auto icelandic = Encoding::GetEncoding("x-mac-icelandic");
  EXPECT_TRUE(icelandic->IsSingleByte());
  EXPECT_EQ(icelandic->GetString(Bytes{0x8E, 0x97, 0xD0, 0xDE}), "éó—Þ");
  EXPECT_EQ(icelandic->GetBytes("Þ"), Bytes{0xDE});
  EXPECT_EQ(Encoding::GetEncoding(20106)->GetString(Bytes{0x5B, 0x7E}), "Äß");
}

// Rows of perl's Encode tables for the generated Mac pages.
TEST(Encoding, GeneratedMacPagesMatchTheirSource) {
  // roundTrip is false for rows whose text carries a trailing hint character in the U+F8xx range.
  // Those rows are only decoded, because their text is not expected to encode back to the same
  // bytes.
  struct Row {
    int codePage;
    Bytes bytes;
    const char* text;
    bool roundTrip;
  };
  const Row rows[] = {
      {10001, {0x82, 0xA0}, "あ", true},
      {10001, {0x88, 0x9F}, "亜", true},
      {10001, {0x5C}, "¥", true},
      {10001, {0xA0}, "\u00A0", true},
      {10001, {0x85, 0xAB}, "\uF862XIII", false},
      {10002, {0xA4, 0x40}, "一", true},
      {10003, {0xB0, 0xA1}, "가", true},
      {10003, {0xA1, 0x41}, "\u300C\uF87F", false},
      {10008, {0xB0, 0xA1}, "啊", true},
      {10004, {0xC7}, "ا", true},
      {10005, {0xE0}, "א", true},
      {10010, {0xAE}, "Ă", true},
      {10021, {0xA1}, "ก", true},
      {10021, {0x83}, "\u0E48\uF875", false},
      {10082, {0xA9}, "Š", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.codePage) + " " + Hex(row.bytes));
    auto encoding = Encoding::GetEncoding(row.codePage);
    EXPECT_EQ(encoding->GetString(row.bytes), row.text);
    if (row.roundTrip) {
      EXPECT_EQ(encoding->GetBytes(row.text), row.bytes);
    }
  }
  // Whether a page is single-byte decides whether SingleBytePagesRoundTrip covers it: 10004 is
  // covered and 10001 is not.
  EXPECT_FALSE(Encoding::GetEncoding(10001)->IsSingleByte());
  EXPECT_TRUE(Encoding::GetEncoding(10004)->IsSingleByte());
}

// Encodings are shared per page and fallback pair. The same page by number, by name, or with "?"
// replacement fallbacks yields the same object. Exception fallbacks give a distinct but reused
// copy, and giving that copy the original fallbacks returns the original.
TEST(Encoding, SameFallbacksGiveTheSameObject) {
  auto a = Encoding::GetEncoding(1252);
  EXPECT_EQ(Encoding::GetEncoding("windows-1252"), a);
  auto replacing = std::make_shared<Platform::EncoderReplacementFallback>("?");
  EXPECT_EQ(Encoding::GetEncoding(1252, replacing, std::make_shared<Platform::DecoderReplacementFallback>("?")), a);
  auto strict = a->WithFallbacks(EncoderFallback::ExceptionFallback(), DecoderFallback::ExceptionFallback());
  EXPECT_NE(strict, a);
  // The copies differ in value as well as in identity, so equality takes the fallbacks into
  // account.
  EXPECT_FALSE(*strict == *a);
  EXPECT_EQ(Encoding::GetEncoding(1252, EncoderFallback::ExceptionFallback(), DecoderFallback::ExceptionFallback()),
            strict);
  EXPECT_EQ(strict->WithFallbacks(a->EncoderFallback(), a->DecoderFallback()), a);

  // A counting copy carries its own counter: never shared, equal only to itself.
  auto counter = std::make_shared<Platform::DecoderCountingFallback>();
  auto counting1 = a->WithFallbacks(EncoderFallback::ReplacementFallback(), counter);
  auto counting2 = a->WithFallbacks(EncoderFallback::ReplacementFallback(), counter);
  EXPECT_NE(counting1, counting2);
  EXPECT_TRUE(*counting1 == *counting2);  // the same counter
  auto other = a->WithFallbacks(EncoderFallback::ReplacementFallback(), std::make_shared<Platform::DecoderCountingFallback>());
  // A different counter instance makes the encodings unequal, even though neither counter has
  // counted anything.
  EXPECT_FALSE(*other == *counting1);
}

// Each case gives the leading bytes, the code page that the preamble selects (0 for none) and the
// preamble's length. The loop also requires the matched encoding's own preamble to equal those
// leading bytes.
TEST(Encoding, DetectPreamble) {
  struct Case {
    Bytes bytes;
    int codePage;  // 0: none
    size_t length;
  };
  // FF FE 00 00 is taken as the four-byte UTF-32 mark rather than the two-byte UTF-16 one, while
  // FF FE followed by other bytes stays UTF-16. A cut-off UTF-8 mark (EF BB), plain text and empty
  // input match nothing.
  const Case cases[] = {
      {{0xEF, 0xBB, 0xBF, 0x41}, 65001, 3}, {{0xFF, 0xFE, 0x00, 0x00}, 12000, 4}, {{0xFF, 0xFE, 0x41, 0x00}, 1200, 2},
      {{0xFF, 0xFE}, 1200, 2},  {{0xFE, 0xFF, 0x00, 0x41}, 1201, 2}, {{0x00, 0x00, 0xFE, 0xFF}, 12001, 4},
      {{0xEF, 0xBB}, 0, 0},     {{0x41, 0x42, 0x43}, 0, 0},          {{}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    auto match = Encoding::DetectPreamble(c.bytes);
    if (c.codePage == 0) {
      EXPECT_FALSE(match.has_value());
      continue;
    }
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->encoding->CodePage(), c.codePage);
    EXPECT_EQ(match->length, c.length);
    Bytes preamble(match->encoding->GetPreamble().begin(), match->encoding->GetPreamble().end());
    EXPECT_EQ(preamble, Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.length)));
  }
}

// For each page, the encoded and decoded sizes must not exceed GetMaxByteCount and GetMaxCharCount
// of the input length. A negative count, or INT_MAX as a char count, must throw
// ArgumentOutOfRangeException.
TEST(Encoding, MaxCountsBoundTheResultAndRejectBadCounts) {
  for (int codePage : {65001, 1200, 12000, 1252, 932, 50220, 54936, 1361, 10001}) {
    SCOPED_TRACE(codePage);
    auto encoding = Encoding::GetEncoding(codePage);
    std::string text = "日本語 text é 😀";
    // The max byte count takes a UTF-16 unit count. For this text that is 3 + 1 + 4 + 1 + 1 + 1 +
    // 2 = 13 units.
    EXPECT_LE(encoding->GetByteCount(text), static_cast<size_t>(encoding->GetMaxByteCount(static_cast<int>(Utf16Length(text)))));
    Bytes bytes = encoding->GetBytes(text);
    EXPECT_LE(encoding->GetCharCount(bytes), static_cast<size_t>(encoding->GetMaxCharCount(static_cast<int>(bytes.size()))));
    EXPECT_THROW(encoding->GetMaxByteCount(-1), Platform::ArgumentOutOfRangeException);
    EXPECT_THROW(encoding->GetMaxByteCount(INT_MAX), Platform::ArgumentOutOfRangeException);
    EXPECT_THROW(encoding->GetMaxCharCount(-1), Platform::ArgumentOutOfRangeException);
  }
  Bytes small(1);
  // A one-byte destination cannot hold the two bytes of "ab", so GetBytes into a buffer throws
  // ArgumentException. A four-byte buffer takes them, and the call returns the number written, 2.
  EXPECT_THROW(Encoding::UTF8()->GetBytes("ab", small), Platform::ArgumentException);
  Bytes room(4);
  EXPECT_EQ(Encoding::UTF8()->GetBytes("ab", room), 2u);
}

// On random text and random bytes the counting forms agree with the converting ones.
TEST(Encoding, CountsAgreeWithConversions) {
  // A fixed seed makes every run draw the same inputs, so a failure can be reproduced.
  std::mt19937 random(20240611);
  // The pieces mix ASCII, accented Latin, Cyrillic, CJK, Hangul, halfwidth katakana and an emoji.
  // They also include the lone bytes "\xC3" and "\xFF", which are not valid UTF-8 by themselves,
  // so ill-formed text is counted too.
  const char* pieces[] = {"a", "Z", " ", "é", "ß", "€", "Ж", "日", "本", "한", "😀", "\x7F", "ｱ", "\xC3", "\xFF"};
  for (int codePage : {65001, 1200, 1201, 12000, 20127, 28591, 1252, 1251, 932, 936, 949, 950, 51949, 54936, 50220,
                       50225, 52936, 57002, 20261, 1361, 10001, 10004}) {
    SCOPED_TRACE(codePage);
    auto encoding = Encoding::GetEncoding(codePage);
    for (int round = 0; round < 20; ++round) {
      std::string text;
      Bytes bytes;
      // Each round uses up to 39 pieces and as many random bytes, for 20 rounds per page.
      int length = static_cast<int>(random() % 40);
      for (int i = 0; i < length; ++i) {
        text += pieces[random() % std::size(pieces)];
        bytes.push_back(static_cast<uint8_t>(random()));
      }
      // The counts must match the conversions even where fallbacks replaced input: GetByteCount
      // must equal GetBytes' size, and GetCharCount must equal the decoded text's UTF-16 length.
      EXPECT_EQ(encoding->GetByteCount(text), encoding->GetBytes(text).size());
      EXPECT_EQ(encoding->GetCharCount(bytes), Utf16Length(encoding->GetString(bytes)));
    }
  }
}

}  // namespace
