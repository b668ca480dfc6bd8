/*
 * Checks the uuencode output character for character, including the split at 45 bytes and that
 * Encode holds back partial lines.
 */
#include "mime/encodings/UUEncoder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/SlicedCodecs.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::UUEncoder;
using Platform::Bytes;

TEST(UUEncoder, WritesLinesOf45BytesAndTheTerminatingLine) {
  UUEncoder encoder;
  EXPECT_EQ(ToString(EncodeAll(encoder, {})), "`\n");
  // Zero bits become grave accents, never spaces.
  EXPECT_EQ(ToString(EncodeAll(encoder, Bytes(45, 0))), "M" + std::string(60, '`') + "\n`\n");
  // 0x41 splits into 16, 16, 0 and 0, written as '0', '0' and two grave accents after the length
  // character '!' (1 + 32).
  EXPECT_EQ(ToString(EncodeAll(encoder, ToBytes("A"))), "!00``\n`\n");
  EXPECT_EQ(ToString(EncodeAll(encoder, ToBytes("abc"))), "#86)C\n`\n");

  // 100 bytes give two full lines of 45 and then 10; every 6-bit value of 0xFF is 63, written as
  // '_'.
  const auto lines = Lines(EncodeAll(encoder, Bytes(100, 0xFF)));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "M" + std::string(60, '_'));
  EXPECT_EQ(lines[1], "M" + std::string(60, '_'));
  EXPECT_EQ(lines[2], "*" + std::string(13, '_') + "P``");  // 10 bytes: 3 triples and a padded one
  EXPECT_EQ(lines[3], "`");
  EXPECT_EQ(lines[4], "");
}

TEST(UUEncoder, EncodeWritesOnlyCompleteLines) {
  UUEncoder encoder;
  Bytes out(512);
  EXPECT_EQ(encoder.Encode(Bytes(44, 1), out), 0);
  EXPECT_EQ(encoder.Encode(Bytes(1, 1), out), 62);
  EXPECT_EQ(encoder.Encode(Bytes(2, 1), out), 0);
  // The two held bytes give the length character, one padded quad and an LF, then the two-byte
  // terminating line.
  EXPECT_EQ(encoder.Flush(Bytes(), out), 1 + 4 + 1 + 2);
}

}  // namespace
