/*
 * Checks PropertyReader against TNEF bytes built by TnefWriter: each test wraps the bytes in a
 * TnefReader, advances to an attribute, and drives its PropertyReader through properties and
 * values. The cases cover integer and float conversion, named and multi-valued properties with
 * padding, code-page decoding, the read-once rule, dates, plain attributes, and the bound checks
 * on counts and lengths, each ending with the compliance status the reader recorded.
 */
#include "msg_reader/tnef/PropertyReader.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msg_reader/tnef/TnefReader.h"
#include "platform/MemoryStream.h"
#include "testing/ExpectedError.h"
#include "testing/ScopedTimeZone.h"
#include "testing/TnefWriter.h"

namespace {

using RivUroraz::Tnef::ComplianceMode;
using RivUroraz::Tnef::PropertyReader;
using RivUroraz::Tnef::TnefReader;
using RivUroraz::Tnef::Enums::ComplianceStatus;
using TestSupport::TnefPropertyList;
using TestSupport::TnefWriter;

// Tolerant mode throughout; the tests check the compliance status the reader recorded.
std::unique_ptr<TnefReader> Reader(const Platform::Bytes& bytes) {
  return std::make_unique<TnefReader>(
      std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(bytes)), 0, ComplianceMode::Tolerant);
}

// A reader positioned on a message-properties attribute holding the list.
std::unique_ptr<TnefReader> OnProperties(const TnefPropertyList& list, std::optional<int32_t> codepage = std::nullopt) {
  TnefWriter writer;
  writer.Header();
  if (codepage) writer.Codepage(*codepage);
  // Header, an optional code page attribute, then one message-properties attribute holding the
  // list.
  auto reader = Reader(writer.Attribute(1, TnefWriter::MapiProperties, list.Build()).Build());
  // Skips the attributes before the properties, such as the code page.
  while (reader->ReadNextAttribute()) {
    if (reader->AttributeTag() == TnefWriter::MapiProperties) return reader;
  }
  // Reached only when no property attribute was found.
  ADD_FAILURE() << "no property attribute";
  return reader;
}

TEST(TnefPropertyReader, ReadsEveryFixedType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TnefPropertyList list;
  // Traced: the 16-bit -2 keeps its low 16 bits as 0xFFFE, -3.99f truncates to -3, NaN and 1e300
  // give the minimums, 123.9f gives 123, true gives 1.
  list.Int16(0x0001, -2)
      .Int32(0x0002, -7)
      .Float(0x0003, -3.99f)
      .Double(0x0004, 2.5e9)
      .Double(0x0005, nan)
      .Currency(0x0006, 0x0000000100000005)
      .Error(0x0007, 0x80004005)
      .Bool(0x0008, true)
      .Int64(0x0009, -5000000000)
      .Double(0x000A, 1e300)
      .Float(0x000B, 123.9f);
  auto reader = OnProperties(list);
  PropertyReader& p = reader->TnefPropertyReader();
  std::vector<int32_t> int32s;
  std::vector<int64_t> int64s;
  while (p.ReadNextProperty()) {
    if (p.PropertyId() % 2 == 1) {
      int32s.push_back(p.ReadValueAsInt32());
    } else {
      int64s.push_back(p.ReadValueAsInt64());
    }
  }
  constexpr int32_t min32 = std::numeric_limits<int32_t>::min();
  constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
  // Odd ids are read as 32 bits (a 64-bit integer gives its low 32 bits), even ids as 64 bits.
  EXPECT_EQ(int32s, (std::vector<int32_t>{0xFFFE, -3, min32, static_cast<int32_t>(0x80004005),
                                          static_cast<int32_t>(static_cast<uint32_t>(-5000000000 & 0xFFFFFFFF)), 123}));
  EXPECT_EQ(int64s, (std::vector<int64_t>{-7, 2500000000, 0x0000000100000005, 1, min64}));
  // Truncations and out-of-range floats record no compliance error.
  EXPECT_EQ(reader->ComplianceStatus(), ComplianceStatus::NoIssue);
}

TEST(TnefPropertyReader, StringsNamesMultiValuesAndPadding) {
  const TnefPropertyList::NameGuid guid = TnefPropertyList::SampleGuid();
  TnefPropertyList list;
  // The first property has a string name, the third a numeric one; the binary value's 5 bytes are
  // padded to 8 in the input.
  list.NamedString(guid, "Keywords").MultiUnicode(0x8000, {"a", "bcd", ""})
      .String8(0x0037, std::string("plain\0\0\0", 8))
      .NamedNumeric(guid, 0x8233).MultiInt32(0x8001, {5, 6, 7})
      .Unicode(0x3707, "r\xC3\xA9sum\xC3\xA9.pdf")
      .Binary(0x3701, Platform::Bytes{1, 2, 3, 4, 5})
      .ClassId(0x3702, guid);
  auto reader = OnProperties(list);
  PropertyReader& p = reader->TnefPropertyReader();
  // The count is known after Load, before the first property is read.
  EXPECT_EQ(p.PropertyCount(), 6);

  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_TRUE(p.IsNamedProperty());
  EXPECT_TRUE(p.IsMultiValued());
  EXPECT_EQ(p.PropertyNameKind(), 1);
  EXPECT_EQ(p.PropertyNameText(), "Keywords");
  EXPECT_EQ(p.PropertyNameGuid(), Platform::Guid(guid));
  EXPECT_EQ(p.ValueCount(), 3);
  // The first value is current right after ReadNextProperty; ReadNextValue moves to the rest.
  std::vector<std::string> values{p.ReadValueAsString()};
  while (p.ReadNextValue()) values.push_back(p.ReadValueAsString());
  EXPECT_EQ(values, (std::vector<std::string>{"a", "bcd", ""}));

  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_FALSE(p.IsNamedProperty());
  // The trailing zero bytes are stripped.
  EXPECT_EQ(p.ReadValueAsString(), "plain");

  ASSERT_TRUE(p.ReadNextProperty());  // three values left unread: skipped
  EXPECT_EQ(p.PropertyNameKind(), 0);
  EXPECT_EQ(p.PropertyNameId(), 0x8233);

  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_EQ(p.ReadValueAsString(), "r\xC3\xA9sum\xC3\xA9.pdf");
  ASSERT_TRUE(p.ReadNextProperty());
  // Only the five data bytes come back, without the padding.
  EXPECT_EQ(p.ReadValueAsBytes(), (Platform::Bytes{1, 2, 3, 4, 5}));
  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_EQ(p.ReadValueAsBytes(), guid);
  // Six properties were read, none remain, and this attribute was the last.
  EXPECT_FALSE(p.ReadNextProperty());
  EXPECT_FALSE(reader->ReadNextAttribute());
  EXPECT_EQ(reader->ComplianceStatus(), ComplianceStatus::NoIssue);
}

TEST(TnefPropertyReader, EightBitTextUsesTheMessageCodePage) {
  TnefPropertyList list;
  list.String8(0x0037, "\xC0\xE1");
  // The same two bytes decode differently under code page 1251 and under the default; for 0 no
  // code page attribute is written.
  for (auto [codepage, expected] : {std::pair<int32_t, const char*>{1251, "\xD0\x90\xD0\xB1"}, {0, "\xC3\x80\xC3\xA1"}}) {
    SCOPED_TRACE(codepage);
    auto reader = OnProperties(list, codepage == 0 ? std::nullopt : std::optional<int32_t>(codepage));
    ASSERT_TRUE(reader->TnefPropertyReader().ReadNextProperty());
    EXPECT_EQ(reader->TnefPropertyReader().ReadValueAsString(), expected);
  }
}

TEST(TnefPropertyReader, ValuesAreReadOnce) {
  TnefPropertyList list;
  list.Int32(0x0E20, 5).Unicode(0x3707, "a");
  auto reader = OnProperties(list);
  PropertyReader& p = reader->TnefPropertyReader();
  // Before ReadNextProperty there is no current value.
  EXPECT_THROW(p.ReadValueAsInt32(), Platform::InvalidOperationException);  // before the first property
  ASSERT_TRUE(p.ReadNextProperty());
  // A type mismatch throws before BeginRead, so the value stays readable.
  EXPECT_THROW(p.ReadValueAsString(), Platform::InvalidOperationException);  // not a string type
  EXPECT_EQ(p.ReadValueAsInt32(), 5);
  EXPECT_THROW(p.ReadValueAsInt32(), Platform::InvalidOperationException);
  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_EQ(p.ReadValueAsUri()->ToString(), "a");
  // The string read already consumed the value.
  EXPECT_THROW(p.ReadValueAsBytes(), Platform::InvalidOperationException);
  // Equality compares only the owning TnefReader.
  EXPECT_TRUE(reader->TnefPropertyReader() == p);
  auto other = OnProperties(list);
  EXPECT_FALSE(other->TnefPropertyReader() == p);
}

TEST(TnefPropertyReader, Dates) {
  // Local time is pinned to UTC so results compare with fixed dates.
  TestSupport::ScopedTimeZone zone("UTC");
  TnefPropertyList list;
  // 3e6 lies past the OLE date range, so the third read throws.
  list.AppTime(0x3007, 43525.5).FileTime(0x3008, 132000000000000000).AppTime(0x3009, 3e6);
  auto reader = OnProperties(list);
  PropertyReader& p = reader->TnefPropertyReader();
  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_EQ(p.ReadValueAsDateTime().DateTime(), Platform::DateTime(2019, 3, 1, 12, 0, 0));
  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_EQ(p.ReadValueAsDateTime().UtcDateTime(), Platform::DateTime::FromFileTimeUtc(132000000000000000));
  ASSERT_TRUE(p.ReadNextProperty());
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentException", TestSupport::WithParameter("Invalid OLE Automation Date.", "value")},
      [&] { p.ReadValueAsDateTime(); }));

  auto plain = Reader(TnefWriter()
                          .Header()
                          .Attribute(2, TnefWriter::AttachCreateDate, TnefWriter::Date(2020, 2, 29, 13, 14, 15))
                          .Attribute(2, TnefWriter::AttachModifyDate, TnefWriter::Date(2020, 13, 1, 0, 0, 0))
                          .Build());
  ASSERT_TRUE(plain->ReadNextAttribute());
  // 2020 is a leap year, so February 29 is valid.
  EXPECT_EQ(plain->TnefPropertyReader().ReadValueAsDateTime().DateTime(), Platform::DateTime(2020, 2, 29, 13, 14, 15));
  EXPECT_EQ(plain->ComplianceStatus(), ComplianceStatus::NoIssue);
  ASSERT_TRUE(plain->ReadNextAttribute());
  // Month 13 gives the minimum value and BadDate.
  EXPECT_EQ(plain->TnefPropertyReader().ReadValueAsDateTime(), Platform::DateTimeOffset::MinValue());
  EXPECT_EQ(plain->ComplianceStatus(), ComplianceStatus::BadDate);
}

TEST(TnefPropertyReader, PlainAttributeValues) {
  auto reader = Reader(TnefWriter()
                           .Header()
                           .Attribute(1, TnefWriter::Subject, TnefWriter::Text("Hello\xE9"))
                           .Attribute(1, 0x0004800D, Platform::Bytes{0xFE, 0xFF})
                           .Build());
  PropertyReader& p = reader->TnefPropertyReader();
  ASSERT_TRUE(reader->ReadNextAttribute());
  // A plain attribute has no property list, yet its value is still readable directly.
  EXPECT_FALSE(p.ReadNextProperty());
  EXPECT_EQ(p.ReadValueAsString(), "Hello\xC3\xA9");
  ASSERT_TRUE(reader->ReadNextAttribute());
  // This type is not one of the byte-readable plain types; the throw comes before BeginRead, so
  // the Int32 read still works and its two bytes give -2.
  EXPECT_THROW(p.ReadValueAsBytes(), Platform::ArgumentOutOfRangeException);
  EXPECT_EQ(p.ReadValueAsInt32(), -2);
}

// Counts and lengths that the attribute cannot hold end the walk with BadAttributeValue before
// anything is sized or looped by them.
TEST(TnefPropertyReader, CountsAndLengthsAreCheckedAgainstTheAttribute) {
  // Encodes a 32-bit value as four little-endian bytes.
  auto count = [](int32_t value) {
    Platform::Bytes bytes;
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
    return bytes;
  };
  struct Case {
    const char* name;
    TnefPropertyList list;
    ComplianceStatus status;
  };
  std::vector<Case> cases;
  // 0x1001 is the multi-value bit on zero-size type 0x0001, so the count meets the 65,536 cap, not
  // the byte check.
  cases.push_back({"0x7FFFFFFF null values", TnefPropertyList().Raw(0x1001, 0x6000, count(0x7FFFFFFF)),
                   ComplianceStatus::BadAttributeValue});
  cases.push_back({"65537 null values", TnefPropertyList().Raw(0x1000, 0x6000, count(65537)), ComplianceStatus::BadAttributeValue});
  // Exactly the cap is allowed.
  cases.push_back({"65536 null values", TnefPropertyList().Raw(0x1001, 0x6000, count(65536)), ComplianceStatus::NoIssue});
  // 1000 values of a 4-byte type need 4000 bytes.
  cases.push_back({"integers past the attribute", TnefPropertyList().Raw(0x1003, 0x6000, count(1000)),
                   ComplianceStatus::BadAttributeValue});
  // A value count of 1, then a data length of 0x7FFFFFF0 that SetCurrentValue finds past the
  // attribute's end.
  Platform::Bytes longValue = count(1);
  for (uint8_t b : count(0x7FFFFFF0)) longValue.push_back(b);
  cases.push_back({"value length past the attribute", TnefPropertyList().Raw(0x0102, 0x3701, longValue),
                   ComplianceStatus::BadAttributeValue});
  cases.push_back({"negative value length", TnefPropertyList().Raw(0x0102, 0x3701, Platform::Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
                   ComplianceStatus::BadAttributeValue});
  // SetCount replaces the property count that Load reads.
  cases.push_back({"property count past the attribute", TnefPropertyList().Int32(1, 1).SetCount(0x7FFFFFFF),
                   ComplianceStatus::BadAttributeValue});
  cases.push_back({"negative property count", TnefPropertyList().Int32(1, 1).SetCount(-1), ComplianceStatus::BadPropertyLength});
  // Kind 2 records the error, but the walk goes on.
  cases.push_back({"name kind 2", TnefPropertyList().NamedKind(TnefPropertyList::SampleGuid(), 2).Int32(0x8000, 1),
                   ComplianceStatus::BadAttributeValue});
  // The unsupported first type stops the walk before the second property.
  cases.push_back({"unsupported type", TnefPropertyList().Raw(0x0099, 1, count(0)).Int32(2, 1), ComplianceStatus::UnsupportedType});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = OnProperties(c.list);
    // Drains every property so all checks run.
    while (reader->TnefPropertyReader().ReadNextProperty()) {
    }
    EXPECT_EQ(reader->ComplianceStatus(), c.status);
  }
}

}  // namespace
