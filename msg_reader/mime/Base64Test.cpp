/*
 * Checks Decode on valid, broken and empty input, including repair through
 * RemoveInvalidBase64Chars. It also checks that Encode's output decodes back to the input for
 * inputs of 0 to 6 bytes, plus decoding to text through an encoding.
 */
#include "msg_reader/mime/Base64.h"

#include <gtest/gtest.h>

namespace {

using RivUroraz::Mime::Decode::Base64;

// Expected bytes are built one byte per char of the text.
Platform::Bytes B(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

TEST(Base64, DecodesAndRepairs) {
  struct Case {
    const char* input;
    std::string expected;
  };
  const Case cases[] = {
      {"SGVsbG8=", "Hello"},
      {"SGVs\r\n bG8h", "Hello!"},
      {"SGV-sbG8", "Hello"},        // a stray "-": removed, "=" restored
      {"SGVsbG8===", "Hello"},      // too much padding: removed and restored
      {"SGVsbA", "Hell"},           // missing padding
      {"SGVsb", ""},                // a remainder of one never decodes
      {"", ""},
      {"****", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Base64::Decode(c.input), B(c.expected));
  }
  // "a-b.c" keeps three characters, a remainder of 3, so one "=" is added.
  EXPECT_EQ(Base64::RemoveInvalidBase64Chars("a-b.c"), "abc=");
  // Rejected because a data character follows the padding.
  EXPECT_FALSE(Base64::TryDecodeStrict("SG=8"));
}

TEST(Base64, EncodesWhatItDecodes) {
  // Lengths 0 to 6 cover tails of zero, one and two bytes, each twice.
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::string encoded = Base64::Encode(B(text));
    EXPECT_EQ(Base64::Decode(encoded), B(text)) << encoded;
  }
  EXPECT_EQ(Base64::Encode(B("foobar")), "Zm9vYmFy");
  EXPECT_EQ(Base64::Encode(B("fo")), "Zm8=");
  // "w6k=" holds the two UTF-8 bytes of "é", which the given encoding turns back into text.
  EXPECT_EQ(Base64::Decode("w6k=", Platform::Encoding::UTF8()), "é");
}

}  // namespace
