/*
 * Tests how encoders and encodings convert UTF-8 text: ISO-2022-JP state across calls, UTF-8 split
 * between calls, replacement and exception fallbacks, replacements the code page cannot encode,
 * and invalid text in the Unicode encodings. Encodings come from Encoding::GetEncoding or the
 * common accessors, and WithFallbacks swaps their fallbacks.
 */
#include "platform/Encoder.h"

#include <gtest/gtest.h>

#include "platform/Encoding.h"

namespace {

using Platform::Bytes;
using Platform::Encoding;
using Platform::EncoderFallback;

TEST(Encoder, Iso2022JpReturnsToAsciiAtFlush) {
  auto encoding = Encoding::GetEncoding(50220);
  const Bytes escapeToAscii{0x1B, 0x28, 0x42};
  auto encoder = encoding->GetEncoder();
  Bytes bytes = encoder->GetBytes("日本", false);
  ASSERT_GE(bytes.size(), 3u);
  // With flush false the encoder stays in its Japanese mode, so the output does not yet end with
  // the escape back to ASCII.
  EXPECT_NE(Bytes(bytes.end() - 3, bytes.end()), escapeToAscii);
  EXPECT_EQ(encoder->GetByteCount("", true), 3u);  // counting leaves the encoder as it was
  // The count left the pending mode in place, so flushing empty text still writes exactly the
  // three-byte escape.
  EXPECT_EQ(encoder->GetBytes("", true), escapeToAscii);
  // The one-shot GetBytes ends in ASCII mode, and its bytes decode back to the same text.
  Bytes whole = encoding->GetBytes("日本");
  EXPECT_EQ(Bytes(whole.end() - 3, whole.end()), escapeToAscii);
  EXPECT_EQ(encoding->GetString(whole), "日本");
}

TEST(Encoder, SplitUtf8JoinsAcrossCalls) {
  auto encoder = Encoding::GetEncoding(1252)->GetEncoder();
  // The lead byte 0xC3 of "é" is held by the encoder, so only 'a' is written until the next call
  // supplies 0xA9; together they give 0xE9 in code page 1252.
  EXPECT_EQ(encoder->GetBytes("a\xC3", false), Bytes{'a'});
  EXPECT_EQ(encoder->GetBytes("\xA9", true), Bytes{0xE9});
  // E2 82 never completes, so at flush it is one character and gets a single "?".
  EXPECT_EQ(encoder->GetBytes("\xE2\x82", true), Bytes{'?'});  // incomplete at flush: one character
}

TEST(Encoder, FallbackKinds) {
  auto cp1252 = Encoding::GetEncoding(1252);
  // A supplementary character is one character; no best fit: a fullwidth "a" is not "a".
  EXPECT_EQ(cp1252->GetBytes("a😀ａb"), (Bytes{'a', '?', '?', 'b'}));
  // The replacement "{€}" is itself encoded by the page: '€' becomes 0x80, and the count matches
  // the three bytes.
  auto braces = cp1252->WithFallbacks(std::make_shared<Platform::EncoderReplacementFallback>("{€}"),
                                      Platform::DecoderFallback::ReplacementFallback());
  EXPECT_EQ(braces->GetBytes("Ā"), (Bytes{'{', 0x80, '}'}));
  EXPECT_EQ(braces->GetByteCount("Ā"), 3u);

  auto strict = cp1252->WithFallbacks(EncoderFallback::ExceptionFallback(), Platform::DecoderFallback::ExceptionFallback());
  struct Case {
    const char* text;
    char32_t character;
    size_t index;
    const char* named;
  };
  // Indexes are UTF-16 units: in "😀😀Ā" the first emoji fails at 0 and in "a😀b" at 1, and a
  // supplementary character is named by its surrogate pair.
  const Case cases[] = {
      {"éĀ", 0x100, 1, "\\u0100"},
      {"a😀b", 0x1F600, 1, "\\uD83D\\uDE00"},
      {"😀😀Ā", 0x1F600, 0, "\\uD83D\\uDE00"},
      {"ab\xFF", 0xFFFD, 2, "\\uFFFD"},  // invalid UTF-8 counts as one character
  };
  // Each case must throw; FAIL() is reached only when GetBytes returns.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      strict->GetBytes(c.text);
      FAIL();
    } catch (const Platform::EncoderFallbackException& e) {
      EXPECT_EQ(e.CharUnknown(), c.character);
      EXPECT_EQ(e.Index(), c.index);
      EXPECT_EQ(e.Message(), std::string("Unable to translate Unicode character ") + c.named + " at index " +
                                 std::to_string(c.index) + " to specified code page.");
    }
  }
  // Through ICU and iconv backends the index is the same.
  for (int codePage : {932, 1361, 10001}) {
    auto other = Encoding::GetEncoding(codePage)->WithFallbacks(EncoderFallback::ExceptionFallback(),
                                                                Platform::DecoderFallback::ExceptionFallback());
    try {
      other->GetBytes("ab😀\u0B95");
      FAIL() << codePage;
    } catch (const Platform::EncoderFallbackException& e) {
      EXPECT_EQ(e.Index(), 2u) << codePage;
    }
  }
}

TEST(Encoder, ReplacementTheCodePageCannotEncodeIsAnError) {
  auto ascii = Encoding::ASCII()->WithFallbacks(std::make_shared<Platform::EncoderReplacementFallback>("é"),
                                               Platform::DecoderFallback::ReplacementFallback());
  // The replacement "é" lies outside ASCII, so "€" fails, while text that needs no fallback still
  // encodes.
  EXPECT_THROW(ascii->GetBytes("€"), Platform::ArgumentException);
  EXPECT_EQ(ascii->GetBytes("abc"), (Bytes{'a', 'b', 'c'}));
  auto sjis = Encoding::GetEncoding(932)->WithFallbacks(std::make_shared<Platform::EncoderReplacementFallback>("€"),
                                                        Platform::DecoderFallback::ReplacementFallback());
  EXPECT_THROW(sjis->GetBytes("\u0B95"), Platform::ArgumentException);
}

TEST(Encoder, UnicodeEncodingsReplaceInvalidText) {
  EXPECT_EQ(Encoding::UTF8()->GetBytes("a\xFF"), (Bytes{'a', 0xEF, 0xBF, 0xBD}));
  // Here each of the three bytes of ED A0 80 becomes its own U+FFFD, written FD FF in UTF-16LE.
  EXPECT_EQ(Encoding::Unicode()->GetBytes("\xED\xA0\x80"), (Bytes{0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}));
  EXPECT_TRUE(Encoding::UTF8()->GetBytes("").empty());  // GetBytes writes no preamble
}

}  // namespace
