/*
 * Checks HexEncoder's escaping of non-attribute bytes and HexDecoder's handling of valid, invalid
 * and cut-short escapes.
 */
#include "mime/encodings/HexEncoder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/SlicedCodecs.h"
#include "mime/encodings/HexDecoder.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::HexDecoder;
using Missive::Encodings::HexEncoder;

TEST(HexEncoder, EscapesEverythingButAttributeCharacters) {
  HexEncoder encoder;
  // Space, "%", "*", "'" and "=" are escaped along with the two 8-bit bytes; "-._~!" stay literal.
  EXPECT_EQ(ToString(EncodeAll(encoder, ToBytes("a b%*'=\xC3\xA9-._~!"))), "a%20b%25%2A%27%3D%C3%A9-._~!");
  EXPECT_EQ(ToString(EncodeAll(encoder, {})), "");
}

TEST(HexDecoder, DecodesEscapesAndWritesBackInvalidOnes) {
  struct Case {
    std::string input;
    std::string decoded;
  };
  const Case cases[] = {
      {"%41b%c3%A9", "Ab\xC3\xA9"}, {"%4G", "%4G"}, {"%%41", "%%41"}, {"a%", "a"}, {"a%4", "a"}, {"", ""},
  };
  for (const Case& c : cases) {
    HexDecoder decoder;
    EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes(c.input))), c.decoded) << c.input;
  }
}

}  // namespace
