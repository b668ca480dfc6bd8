/*
 * Checks Base64Encoder output against known encodings through the EncodeAll helper. The tests
 * cover padding of the final quartet on Flush and line breaks every maxLineLength / 4 quartets.
 * They also check that a Flush after an exactly completed line writes nothing.
 */
#include "mime/encodings/Base64Encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/SlicedCodecs.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::Base64Encoder;
using Platform::Bytes;

TEST(Base64Encoder, FlushPadsTheLastQuartetAndEndsTheLine) {
  struct Case {
    const char* input;
    const char* encoded;
  };
  const Case cases[] = {
      {"", ""},           {"f", "Zg==\n"},         {"fo", "Zm8=\n"},          {"foo", "Zm9v\n"},
      {"foob", "Zm9vYg==\n"}, {"fooba", "Zm9vYmE=\n"}, {"foobar", "Zm9vYmFy\n"},
  };
  for (const Case& c : cases) {
    Base64Encoder encoder(78);
    EXPECT_EQ(ToString(EncodeAll(encoder, ToBytes(c.input))), c.encoded) << c.input;
  }
}

TEST(Base64Encoder, LinesHoldMaxLineLengthOverFourQuartets) {
  // 57 bytes fill one 76-character line; a 58th byte becomes a padded quartet on a line of its own.
  Base64Encoder encoder(78);
  // 57 bytes are 19 triples: one full line of 76 characters.
  EXPECT_EQ(ToString(EncodeAll(encoder, Bytes(57, 0xFF))), std::string(76, '/') + "\n");
  EXPECT_EQ(ToString(EncodeAll(encoder, Bytes(58, 0xFF))), std::string(76, '/') + "\n/w==\n");

  Base64Encoder narrow(63);  // 15 quartets
  // 100 zero bytes at 45 bytes per line split as 45, 45 and 10. The fourth, empty entry follows
  // the final LF.
  const auto lines = Lines(EncodeAll(narrow, Bytes(100, 0)));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(60, 'A'));
  EXPECT_EQ(lines[1], std::string(60, 'A'));
  EXPECT_EQ(lines[2], "AAAAAAAAAAAAAA==");  // 10 bytes: three quartets and a padded one
  EXPECT_EQ(lines[3], "");
}

TEST(Base64Encoder, FlushWithNothingPendingOnAFreshLineWritesNothing) {
  Base64Encoder encoder(78);
  Bytes out(200);
  // 57 bytes give 76 characters and an LF, leaving quartets_ at 0 and nothing pending.
  EXPECT_EQ(encoder.Encode(Bytes(57, 1), out), 77);
  EXPECT_EQ(encoder.Flush(Bytes(), out), 0);
}

}  // namespace
