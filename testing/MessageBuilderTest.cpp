/*
 * Checks the .msg fixture builder: that a sample tree gives the same bytes on every build, that
 * each property stream and named-property stream has the size its header and entries imply, and
 * the exact bytes of one property entry and of the named-property entry and string streams.
 */
#include "testing/MessageBuilder.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::MessageBuilder;

// Covers every header size the builder writes: the root message (32), a recipient (8) and an
// attachment holding an embedded message (24), plus one string and one numeric named property.
MessageBuilder Sample() {
  MessageBuilder builder;
  builder.Root().SetString(0x0037, "s").SetInt32(0x3FDE, 1252);
  builder.Root().AddRecipient().SetString(0x3001, "r");
  builder.Root().AddAttachment().AddEmbeddedMessage().SetInt32(0x0E07, 1);
  builder.NamedProperties().AddString("Keywords");
  builder.NamedProperties().AddNumeric(0x8580);
  return builder;
}

TEST(MessageBuilder, OutputIsDeterministic) { EXPECT_EQ(Sample().Bytes(), Sample().Bytes()); }

TEST(MessageBuilder, Layout) {
  const TestSupport::CompoundFileImage image = Sample().Build();
  const auto& layout = image.layout;
  // The root's two entries are the Int32 and the listed value stream of 0x0037, since value
  // streams are listed by default: 32 + 2 * 16 = 64.
  EXPECT_EQ(layout.Find("Root Entry/__properties_version1.0").size, 32 + 2 * 16);
  EXPECT_EQ(layout.Find("Root Entry/__recip_version1.0_#00000000/__properties_version1.0").size, 8 + 16);
  // The embedded message's header is 24 bytes and its one Int32 entry adds 16.
  EXPECT_EQ(layout.Find("Root Entry/__attach_version1.0_#00000000/__substg1.0_3701000D/__properties_version1.0").size,
            24 + 16);
  // Two named properties at 8 bytes each give 16.
  EXPECT_EQ(layout.Find("Root Entry/__nameid_version1.0/__substg1.0_00030102").size, 16);
  // A 4-byte length, then "Keywords" as UTF-16LE (16 bytes), which is already a multiple of 4, so
  // no padding follows.
  EXPECT_EQ(layout.Find("Root Entry/__nameid_version1.0/__substg1.0_00040102").size, 4 + 16);
}

TEST(MessageBuilder, PropertyStreamAndNamedTables) {
  MessageBuilder builder;
  builder.Root().SetInt16(0x1234, -1).AppendPropertyStreamBytes({9, 9});
  const Platform::Bytes stream = *builder.Root().PropertyStream();
  ASSERT_EQ(stream.size(), 32u + 16 + 2);
  // The entry is type 0x0002, id 0x1234, the default flags 0x06, then -1 as two 0xFF bytes with
  // zeros after: the 16-bit value is not sign-extended. The two appended bytes follow at offsets
  // 48 and 49.
  EXPECT_EQ(Platform::Bytes(stream.begin() + 32, stream.begin() + 48),
            (Platform::Bytes{0x02, 0x00, 0x34, 0x12, 0x06, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));

  TestSupport::NamedPropertyBuilder named;
  EXPECT_EQ(named.AddNumeric(0x8581), 0x8000);
  EXPECT_EQ(named.AddString("ab", 3), 0x8001);
  // Each entry is the name (or string offset), then set index times two plus a string bit (2*2+0 =
  // 4, 3*2+1 = 7), then the property's index (0, 1).
  EXPECT_EQ(named.EntryStream(), (Platform::Bytes{0x81, 0x85, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 7, 0, 1, 0}));
  EXPECT_EQ(*named.StringStream(), (Platform::Bytes{4, 0, 0, 0, 'a', 0, 'b', 0}));
  // With the override set to nullopt, no string stream is written at all.
  named.SetStringStream(std::nullopt);
  EXPECT_FALSE(named.StringStream());
}

}  // namespace
