/*
 * Tests the quoted-printable walk in three ways. A table of inputs runs through both the body and
 * encoded-word modes, one encoded word is decoded with UTF-8, and the argument checks of the two
 * escape helpers are called directly, since the walk itself never reaches them.
 */
#include "msg_reader/mime/QuotedPrintable.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

using RivUroraz::Mime::Decode::QuotedPrintable;

// Builds the expected bytes from a narrow string, one byte per char, so each expectation compares
// directly with the decoder's raw byte output.
Platform::Bytes B(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

TEST(QuotedPrintable, BodyAndWordForms) {
  struct Case {
    const char* input;
    bool word;
    std::string expected;
  };
  const Case cases[] = {
      {"=41b", false, "Ab"},
      {"a=3d=3D", false, "a=="},
      {"end=4", false, "end=4"},              // "=" with one character left: both literally
      {"end=", false, "end="},
      {"=XYz", false, "=XYz"},                // not hexadecimal: the three characters
      {"soft=\r\nbreak", false, "softbreak"},
      {"a\rb\nc\r\nd", false, "abc\r\nd"},    // lone CR and LF dropped
      {"a\x01\x7f" "b\tc", false, "ab\tc"},   // controls and DEL dropped, tab kept
      {"a_b", false, "a_b"},
      {"a_b", true, "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(QuotedPrintable::Rfc2047QuotedPrintableDecode(c.input, c.word), B(c.expected));
  }
  // "=C3" and "=A9" become the bytes 0xC3 0xA9, which UTF-8 reads as "é". The "_" becomes a space
  // because DecodeEncodedWord sets the encoded-word flag.
  EXPECT_EQ(QuotedPrintable::DecodeEncodedWord("caf=C3=A9_!", Platform::Encoding::UTF8()), "café !");
}

TEST(QuotedPrintable, EqualSignArguments) {
  EXPECT_THROW(QuotedPrintable::DecodeEqualSign(u"=4"), Platform::ArgumentException);
  EXPECT_THROW(QuotedPrintable::DecodeEqualSign(u"A41"), Platform::ArgumentException);
  EXPECT_THROW(QuotedPrintable::DecodeEqualSignNotLongEnough(u"=41"), Platform::ArgumentException);
  EXPECT_THROW(QuotedPrintable::DecodeEqualSignNotLongEnough(u""), Platform::ArgumentException);
  EXPECT_THROW(QuotedPrintable::DecodeEqualSignNotLongEnough(u"A"), Platform::ArgumentException);
  // A soft line break alone decodes to no bytes at all rather than throwing.
  EXPECT_EQ(QuotedPrintable::DecodeEqualSign(u"=\r\n"), Platform::Bytes{});
}

}  // namespace
