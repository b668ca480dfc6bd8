#include "mime/encodings/Base64Decoder.h"

#include <gtest/gtest.h>

#include "testing/SlicedCodecs.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::Base64Decoder;

TEST(Base64Decoder, SkipsForeignBytesAndHonoursPadding) {
  struct Case {
    const char* input;
    const char* decoded;
  };
  const Case cases[] = {
      {"QU\nJD", "ABC"},          // a line break inside a quartet
      {"QUJD\r\nQUJD", "ABCABC"},
      {"Q!U@J#D", "ABC"},         // anything outside the alphabet is skipped
      {"QQ==", "A"},              // two padding characters: one byte
      {"QUI=", "AB"},
      {"Q=QQ", ""},               // "=" second: the quartet gives nothing
      {"QU=D", "A"},              // "=" third: one byte, whatever follows
      {"QUJ", ""},                // a partial quartet waits
      {"", ""},
  };
  for (const Case& c : cases) {
    Base64Decoder decoder;
    EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes(c.input))), c.decoded) << c.input;
  }
}

TEST(Base64Decoder, APartialQuartetCarriesOverUntilReset) {
  Base64Decoder decoder;
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("QU"))), "");
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("JD"))), "ABC");
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("QU"))), "");
  decoder.Reset();
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("QUJD"))), "ABC");
}

}  // namespace
