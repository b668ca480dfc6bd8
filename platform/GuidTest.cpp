/*
 * Tests Guid's byte layout, text forms, parse errors, ordering and hashing, and that NewGuid sets
 * the version and variant bits from whichever random source is installed. A fixed 16-byte sequence
 * serves two roles: it probes the byte layout, and it is the value a failed TryParse must leave
 * untouched. A DeterministicRandom replaces the system source for as long as its scope lasts, so
 * two scopes with the same seed give the same GUIDs.
 */
#include "platform/Guid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "platform/Exception.h"
#include "platform/RandomSource.h"
#include "testing/DeterministicRandom.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Platform::Guid;

// Each byte equals its index, so a byte swap shows in the field values: bytes 0 to 3 read
// little-endian give 0x03020100.
constexpr std::array<uint8_t, 16> kSequentialBytes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                      0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

TEST(Guid, StandardByteLayout) {
  Guid guid(kSequentialBytes);
  // The first three fields are little-endian, the last eight bytes in order.
  EXPECT_EQ(guid, Guid(0x03020100, 0x0504, 0x0706, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f));
  EXPECT_EQ(guid.ToString(), "03020100-0504-0706-0809-0a0b0c0d0e0f");
  EXPECT_EQ(guid.ToByteArray(), kSequentialBytes);
  // Dropping the last byte gives 15 bytes, which must raise ArgumentException naming parameter
  // "b".
  EXPECT_THAT([] { Guid(Platform::ByteSpan(kSequentialBytes).first(15)); },
              ThrowsMessage<Platform::ArgumentException>(
                  StrEq("Byte array for Guid must be exactly 16 bytes long. (Parameter 'b')")));
}

TEST(Guid, TextFormsAndParsing) {
  Guid guid(0xC9A3E1F0, 0x5B2D, 0x4E7A, 0x8F, 0x01, 0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56);
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"", "c9a3e1f0-5b2d-4e7a-8f01-abcdef123456"},
      {"D", "c9a3e1f0-5b2d-4e7a-8f01-abcdef123456"},
      {"n", "c9a3e1f05b2d4e7a8f01abcdef123456"},
      {"B", "{c9a3e1f0-5b2d-4e7a-8f01-abcdef123456}"},
      {"P", "(c9a3e1f0-5b2d-4e7a-8f01-abcdef123456)"},
      {"X", "{0xc9a3e1f0,0x5b2d,0x4e7a,{0x8f,0x01,0xab,0xcd,0xef,0x12,0x34,0x56}}"},
  };
  // Each case checks formatting, Parse detecting the form by itself, and ParseExact with the named
  // format.
  for (const Case& c : cases) {
    EXPECT_EQ(guid.ToString(c.format), c.text) << c.format;
    EXPECT_EQ(Guid::Parse(c.text), guid) << c.text;
    // The empty format is accepted by ToString but is not one of the formats ParseExact takes, so
    // it is tried only with Parse.
    if (*c.format != '\0') {
      EXPECT_EQ(Guid::ParseExact(c.text, c.format), guid) << c.text;
    }
  }
  EXPECT_EQ(Guid::Parse("  C9A3E1F0-5B2D-4E7A-8F01-ABCDEF123456\n"), guid);
  // The X form tolerates white space between tokens and a one-digit byte such as "0x1".
  EXPECT_EQ(Guid::Parse("{ 0xc9a3e1f0, 0x5b2d, 0x4e7a, { 0x8f, 0x1, 0xab, 0xcd, 0xef, 0x12, 0x34, 0x56 } }"), guid);
  EXPECT_THROW(guid.ToString("Q"), Platform::FormatException);
  // ParseExact does not fall back to another form: N text under format D fails.
  EXPECT_THROW(Guid::ParseExact("c9a3e1f05b2d4e7a8f01abcdef123456", "D"), Platform::FormatException);
  EXPECT_EQ(Guid::Empty().ToString("N"), std::string(32, '0'));
}

TEST(Guid, MalformedTextIsFormatException) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "Unrecognized Guid format."},
      {"   ", "Unrecognized Guid format."},
      {"c9a3e1f0-5b2d-4e7a-8f01-abcdef12345", "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)."},
      {"c9a3e1f05b2d4e7a8f01abcdef1234567", "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)."},
      {"c9a3e1f0-5b2d4-e7a-8f01-abcdef123456", "Dashes are in the wrong position for GUID parsing."},
      {"c9a3e1f0-5b2d-4e7a-8f01-abcdef12345g", "Guid string should only contain hexadecimal characters."},
      {"c9a3e1f0-+b2d-4e7a-8f01-abcdef123456", "Guid string should only contain hexadecimal characters."},
      {"{c9a3e1f0-5b2d-4e7a-8f01-abcdef123456)", "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)."},
      {"{0xc9a3e1f0,0x5b2d,0x4e7a,{0x8f,0x001,0xab,0xcd,0xef,0x12,0x34,0x56}}", "Unrecognized Guid format."},
      {"{0xc9a3e1f0,0x5b2d,0x4e7a,{0x8f,0x01,0xab,0xcd,0xef,0x12,0x34}}", "Unrecognized Guid format."},
  };
  for (const Case& c : cases) {
    EXPECT_THAT([&c] { Guid::Parse(c.text); }, ThrowsMessage<Platform::FormatException>(StrEq(c.message)))
        << c.text;
    // Starting from the sequential value rather than Empty makes any reset to zero on failure
    // visible.
    Guid untouched(kSequentialBytes);
    EXPECT_FALSE(Guid::TryParse(c.text, untouched)) << c.text;
    EXPECT_EQ(untouched, Guid(kSequentialBytes)) << c.text;
  }
}

TEST(Guid, OrderingFollowsTheTextAndHashAgreesWithEquality) {
  // Unsigned field order: a first field with its top bit set sorts after one without.
  std::set<Guid> ordered = {Guid::Parse("80000000-0000-0000-0000-000000000000"),
                            Guid::Parse("7fffffff-ffff-ffff-ffff-ffffffffffff"),
                            Guid::Parse("00000000-0000-0000-0000-000000000001"),
                            Guid::Parse("00000000-0001-0000-0000-000000000000"), Guid::Empty()};
  std::string previous;
  for (const Guid& guid : ordered) {
    // The empty string sorts before any text, and strict less-than shows that set order equals
    // text order with no duplicates. For example, 7fffffff-… must come before 80000000-…, which a
    // signed comparison of the first field would reverse.
    EXPECT_LT(previous, guid.ToString());
    previous = guid.ToString();
  }
  Guid copy = Guid::Parse("03020100-0504-0706-0809-0a0b0c0d0e0f");
  // A value parsed from text and one built from bytes must hash alike when equal.
  EXPECT_EQ(std::hash<Guid>()(copy), std::hash<Guid>()(Guid(kSequentialBytes)));
  std::unordered_set<Guid> set(ordered.begin(), ordered.end());
  EXPECT_EQ(set.size(), ordered.size());
}

TEST(Guid, NewGuidIsVersion4WithVariantBits) {
  std::unordered_set<Guid> seen;
  for (int i = 0; i < 200; ++i) {
    Guid guid = Guid::NewGuid();
    auto bytes = guid.ToByteArray();
    EXPECT_EQ(guid.Version(), 4);
    // Byte 7 is the high byte of the little-endian third field, so its top nibble is the version.
    // The mask 0xC0 on byte 8 keeps the two variant bits, which must read 10.
    EXPECT_EQ(bytes[7] >> 4, 4);
    EXPECT_EQ(bytes[8] & 0xC0, 0x80);
    // Index 14 is the first digit of the third group in the D form: 8 digits, a dash, 4 digits and
    // a dash come before it.
    EXPECT_EQ(guid.ToString()[14], '4');
    EXPECT_TRUE(seen.insert(guid).second);
  }
}

TEST(Guid, NewGuidDrawsFromTheInstalledRandomSource) {
  std::vector<Guid> first, second;
  {
    TestSupport::DeterministicRandom random(42);
    for (int i = 0; i < 3; ++i) first.push_back(Guid::NewGuid());
  }
  {
    TestSupport::DeterministicRandom random(42);
    for (int i = 0; i < 3; ++i) second.push_back(Guid::NewGuid());
    // The first five bytes come out of the random source unchanged, because only bytes 7 and 8 get
    // the fixed bits. So a fresh source with the same seed reproduces them.
    TestSupport::DeterministicRandom nested(42);  // a fresh source starts the sequence over
    Platform::Bytes bytes(5);
    Platform::FillRandomBytes(bytes);
    auto firstBytes = first[0].ToByteArray();
    EXPECT_EQ(bytes, Platform::Bytes(firstBytes.begin(), firstBytes.begin() + 5));
  }
  EXPECT_EQ(first, second);
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(first[0].Version(), 4);
  // With the scope gone the system source is back.
  EXPECT_NE(Guid::NewGuid(), first[0]);
}

TEST(RandomSource, SystemFillsLargeRequests) {
  Platform::Bytes bytes(100'000);
  Platform::FillRandomBytes(bytes);
  size_t zeros = 0;
  for (uint8_t byte : bytes) zeros += byte == 0;
  EXPECT_LT(zeros, 1'000u);  // about 390 expected; an unfilled tail would leave thousands
  // An empty request must return without throwing.
  Platform::FillRandomBytes({});
}

}  // namespace
