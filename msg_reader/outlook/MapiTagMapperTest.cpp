#include "msg_reader/outlook/MapiTagMapper.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "storage/RootStorage.h"
#include "testing/MessageBuilder.h"

namespace {

using Mapper = RivUroraz::Outlook::Storage::MapiTagMapper;
using Mapping = RivUroraz::Outlook::Storage::MapiTagMapping;
using RivUroraz::Outlook::Storage;
using TestSupport::AppendUInt32;

Platform::Bytes Record(std::u16string_view name, uint32_t length) {
  Platform::Bytes bytes;
  AppendUInt32(bytes, length);
  for (char16_t c : name) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// An entry table whose entry for key 8000 + index holds `value` in its first two bytes.
Platform::Bytes Entries(std::initializer_list<uint16_t> values) {
  Platform::Bytes bytes;
  for (uint16_t value : values) {
    AppendUInt32(bytes, value);
    AppendUInt32(bytes, 0);
  }
  return bytes;
}

TEST(MapiTagMapper, NumericNameBeyondTheStringTable) {
  Platform::Bytes entries(16, 0);
  entries[8] = 0x80;
  entries[9] = 0x85;
  const Platform::Bytes strings(16, 0);
  EXPECT_EQ(Mapper::MapKeys({"8001"}, entries, strings), (std::vector<Mapping>{{"8001", "8580", false}}));
  // A numeric name below 256 is written with two digits.
  EXPECT_EQ(Mapper::MapKeys({"8000"}, Entries({0x0042}), {}), (std::vector<Mapping>{{"8000", "42", false}}));
}

TEST(MapiTagMapper, StringNamesAndTheDroppedCharacter) {
  // "abc" (length 6), two bytes of padding, then a record "xyzw" of length 8 followed by another.
  Platform::Bytes strings = Record(u"abc", 6);
  strings.insert(strings.end(), {0, 0});
  const size_t second = strings.size();
  Platform::Bytes record = Record(u"abcd", 8);
  strings.insert(strings.end(), record.begin(), record.end());
  const Platform::Bytes third = Record(u"next", 8);
  strings.insert(strings.end(), third.begin(), third.end());
  const auto mappings = Mapper::MapKeys({"8000", "8001"}, Entries({0, static_cast<uint16_t>(second)}), strings);
  EXPECT_EQ(mappings, (std::vector<Mapping>{{"abc", "8000", true}, {"abcd", "8001", true}}));
}

TEST(MapiTagMapper, DamagedTablesStayInside) {
  // An entry pointing past a short string table, a length running past it, a key outside the entry
  // table, a key below 0x8000.
  const Platform::Bytes strings = Record(u"ab", 4);
  const auto mappings = Mapper::MapKeys({"8000", "8001", "8002", "7FFF"}, Entries({100, 0}), strings);
  EXPECT_EQ(mappings, (std::vector<Mapping>{{"8000", "64", false}, {"ab", "8001", true}}));
  const auto tooLong = Mapper::MapKeys({"8000"}, Entries({0}), Record(u"ab", 0xFFFFFFFF));
  EXPECT_EQ(tooLong, (std::vector<Mapping>{{"8000", "00", false}}));
  EXPECT_TRUE(Mapper::MapKeys({"8000"}, {}, strings).empty());
  EXPECT_THROW(Mapper::MapKeys({"80G0"}, Entries({0}), strings), Platform::FormatException);
}

TEST(MapiTagMapper, PositionsDoNotWrap) {
  // A name starting near the end of the 16-bit range runs on past 65536 to the table's end.
  Platform::Bytes strings(70001, 'a');
  const size_t start = 65000;
  strings[start] = 0xA0;  // length 4000
  strings[start + 1] = 0x0F;
  strings[start + 2] = 0;
  strings[start + 3] = 0;
  const auto mappings = Mapper::MapKeys({"8000"}, Entries({static_cast<uint16_t>(start)}), strings);
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_TRUE(mappings[0].IsStringName);
  EXPECT_EQ(mappings[0].LeftTag.size(), (70001 - 1 - (start + 4)) / 2 * 3);  // U+6161 is three UTF-8 bytes
}

TEST(MapiTagMapper, HighestKeyIsCheckedAgainstTheTable) {
  Platform::Bytes entries(0x7FFE * 8 + 2, 0);
  entries[0x7FFE * 8] = 0x11;
  entries[0x7FFE * 8 + 1] = 0x22;
  EXPECT_EQ(Mapper::MapKeys({"FFFE", "FFFF"}, entries, {}), (std::vector<Mapping>{{"FFFE", "2211", false}}));
}

TEST(MapiTagMapper, MessageLookupThroughTheMapping) {
  TestSupport::MessageBuilder builder;
  Platform::Bytes entries(16, 0);
  entries[8] = 0x80;
  entries[9] = 0x85;
  builder.NamedProperties().SetEntryStream(entries).SetStringStream(Platform::Bytes(16, 0));
  builder.Root().SetString(0x8001, "stored under 8001");
  auto message = Storage::Open(Cfb::RootStorage::Open(builder.Build().OpenStream()));
  auto mapper = Mapper::Create(message->StorageEntries().At(TestSupport::MsgNames::NameId));
  message->SetNamedPropertyMappings(mapper->GetMapping({"8001"}));
  EXPECT_EQ(message->GetMapiPropertyString("8580"), "stored under 8001");

  // Without a string stream the table counts as empty: numeric names only.
  TestSupport::MessageBuilder noStrings;
  noStrings.NamedProperties().SetEntryStream(Entries({4})).SetStringStream(std::nullopt);
  auto other = Storage::Open(Cfb::RootStorage::Open(noStrings.Build().OpenStream()));
  auto otherMapper = Mapper::Create(other->StorageEntries().At(TestSupport::MsgNames::NameId));
  EXPECT_EQ(otherMapper->GetMapping({"8000"}), (std::vector<Mapping>{{"8000", "04", false}}));
}

}  // namespace
