#include "mime/encodings/QuotedPrintableEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/SlicedCodecs.h"
#include "mime/encodings/QuotedPrintableDecoder.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::QuotedPrintableDecoder;
using Missive::Encodings::QuotedPrintableEncoder;
using Platform::Bytes;

std::string Encode(const std::string& input, int maxLineLength = 78) {
  QuotedPrintableEncoder encoder(maxLineLength);
  return ToString(EncodeAll(encoder, ToBytes(input)));
}

std::string Repeat(const std::string& unit, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += unit;
  return text;
}

TEST(QuotedPrintableEncoder, EncodesAsTabled) {
  struct Case {
    std::string input;
    std::string encoded;
  };
  const Case cases[] = {
      {"a b\r\nc", "a b\nc=\n"},                // CR LF becomes LF; an inner space stays literal
      {"a \r\n", "a=20\n"},                     // a blank before a line end is escaped
      {"a\t\n", "a=09\n"},
      {"abc", "abc=\n"},                        // no final line break: a soft break ends the body
      {"abc\n", "abc\n"},                       // a final line break: nothing added
      {"abc\r\n", "abc\n"},
      {"", ""},                                 // an empty body gains nothing
      {"\n\n", "\n\n"},
      {"x=y", "x=3Dy=\n"},
      {"caf\xE9", "caf=E9=\n"},
      {"a\rb", "a=0Db=\n"},                     // a bare CR is escaped
      {"a\r", "a=0D=\n"},
      {"a ", "a=20=\n"},                        // a final blank is escaped at Flush
      {std::string("a\0b", 3), "a=00b=\n"},
      {std::string(100, 'a'), std::string(75, 'a') + "=\n" + std::string(25, 'a') + "=\n"},
      {std::string(30, '='), Repeat("=3D", 25) + "=\n" + Repeat("=3D", 5) + "=\n"},
      {std::string(75, 'a') + "\r\n", std::string(75, 'a') + "\n"},  // not broken before the LF
      {std::string(76, 'a') + "\r\n", std::string(75, 'a') + "=\na\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.input), c.encoded) << "input: " << c.input;
  }
}

TEST(QuotedPrintableEncoder, ARunOfBareCrsBreaksLikeAnyOtherLine) {
  const std::string crs(2000, '\r');
  const Bytes encoded = ToBytes(Encode(crs));
  for (const std::string& line : Lines(encoded)) {
    EXPECT_LE(line.size(), 78u);
  }
  EXPECT_EQ(Lines(encoded)[0], Repeat("=0D", 25) + "=");
  QuotedPrintableDecoder decoder;
  EXPECT_EQ(ToString(DecodeAll(decoder, encoded)), crs);
}

TEST(QuotedPrintableEncoder, TheLimitIsTheConstructorArgumentUpTo76) {
  EXPECT_EQ(Lines(ToBytes(Encode(std::string(200, 'x'), 998)))[0].size(), 76u);  // 75 and "="
  EXPECT_EQ(Lines(ToBytes(Encode(std::string(200, 'x'), 60)))[0].size(), 60u);
}

}  // namespace
