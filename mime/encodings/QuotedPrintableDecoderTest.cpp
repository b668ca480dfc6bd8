#include "mime/encodings/QuotedPrintableDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/SlicedCodecs.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::QuotedPrintableDecoder;

TEST(QuotedPrintableDecoder, DecodesEscapesAndSoftBreaksAndKeepsInvalidEscapes) {
  struct Case {
    std::string input;
    std::string decoded;
  };
  const Case cases[] = {
      {"=41=\r\nB", "AB"},     // a soft break with CR LF
      {"=41=\nB", "AB"},       // and with LF alone
      {"=4G", "=4G"},          // not a hex digit: written back
      {"==41", "=A"},          // the second "=" opens the escape
      {"=\rX", "=\rX"},        // "=" CR without LF
      {"=x", "=x"},
      {"=3d=3D", "=="},        // lower-case digits too
      {"abc=", "abc"},         // an escape cut off at the end waits
      {"a=4", "a"},
      {"a_b", "a_b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    QuotedPrintableDecoder decoder;
    EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes(c.input))), c.decoded) << c.input;
  }
}

TEST(QuotedPrintableDecoder, UnderscoresAreSpacesOnlyWhenAsked) {
  QuotedPrintableDecoder body;
  QuotedPrintableDecoder word(true);
  EXPECT_EQ(ToString(DecodeAll(body, ToBytes("a_b=5F"))), "a_b_");
  EXPECT_EQ(ToString(DecodeAll(word, ToBytes("a_b=5F"))), "a b_");
}

TEST(QuotedPrintableDecoder, EscapesSplitBetweenCallsComplete) {
  QuotedPrintableDecoder decoder;
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("x="))), "x");
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("4"))), "");
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("1="))), "A");
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("\r"))), "");
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("\ny"))), "y");
}

}  // namespace
