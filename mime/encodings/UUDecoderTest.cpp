#include "mime/encodings/UUDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/SlicedCodecs.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::UUDecoder;

TEST(UUDecoder, StartsAfterTheBeginLineAndStopsAtTheEmptyLine) {
  struct Case {
    std::string input;
    std::string decoded;
  };
  const Case cases[] = {
      {"begin 644 f\n#86)C\n`\nend\n", "abc"},
      {"begin 644 f\r\n#86)C\r\n`\r\n", "abc"},
      {"preamble\nmore\nbegin 600 f\n#86)C\n", "abc"},
      {"#86)C\n", ""},                        // no begin line
      {"xbegin 644 f\n#86)C\n", ""},           // "begin" not at a line start
      {"begi 644 f\n#86)C\n", ""},
      {"begin 644 f\n!80``\n`\n#86)C\n", "a"},  // the count limits the quad; nothing after the end
      {"begin 644 f\n#86)C86)C\n", "abc"},     // bytes past the declared count start a new line
  };
  for (const Case& c : cases) {
    UUDecoder decoder;
    EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes(c.input))), c.decoded) << c.input;
  }
}

TEST(UUDecoder, APayloadOnlyDecoderNeedsNoBeginLineAndEndsForGood) {
  UUDecoder decoder(true);
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("#86)C\n`\n"))), "abc");
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("#86)C\n"))), "") << "ended";
  decoder.Reset();
  EXPECT_EQ(ToString(DecodeAll(decoder, ToBytes("#86)C\n"))), "abc");
}

}  // namespace
