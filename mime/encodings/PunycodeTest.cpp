/*
 * Tests the round trip between Unicode and ASCII forms, the UTF-16 indexed Encode, and that names
 * the mapping rejects come back unchanged while an index past the end still throws.
 */
#include "mime/encodings/Punycode.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/ExpectedError.h"

namespace {

using Missive::Encodings::Punycode;

TEST(Punycode, ConvertsBetweenTheUnicodeAndAsciiForms) {
  const Punycode punycode;
  EXPECT_EQ(punycode.Encode("b\xC3\xBC" "cher.example"), "xn--bcher-kva.example");
  EXPECT_EQ(punycode.Decode("xn--bcher-kva.example"), "b\xC3\xBC" "cher.example");
  EXPECT_EQ(punycode.Encode("mail_host.example"), "mail_host.example");  // no STD3 rules
  // From a UTF-16 index on: "ü" before it is one unit.
  EXPECT_EQ(punycode.Encode("\xC3\xBC@b\xC3\xBC" "cher.example", 2), "xn--bcher-kva.example");
}

TEST(Punycode, ANameTheMappingRejectsComesBackUnchanged) {
  const Punycode punycode;
  // A 64-character label exceeds the DNS limit of 63, so the mapping rejects it.
  const std::string longLabel = std::string(64, 'a') + ".example";
  for (const std::string& name : {longLabel, std::string("a..b"), std::string("xn--a.example"), std::string()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(punycode.Encode(name), name);
    EXPECT_EQ(punycode.Decode(name), name);
  }
  // Index 2 skips "x@", so the tail is the long name, which comes back unchanged rather than
  // throwing.
  EXPECT_EQ(punycode.Encode("x@" + longLabel, 2), longLabel);
  // Index 4 is past the 3-unit length of "abc"; index 3 would be accepted.
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentOutOfRangeException",
       TestSupport::WithParameter("Specified argument was out of the range of valid values.", "startIndex")},
      [&] { punycode.Encode("abc", 4); }));
}

}  // namespace
