// File: testing/TnefWriter.h
//
// TnefWriter: writes TNEF streams ("winmail.dat") for tests and fuzz seeds: the signature and key,
// then attributes of any level and tag with a correct or a chosen checksum, in any order, and raw
// bytes anywhere for damage. TnefPropertyList builds the value of the property-list attributes
// (message and attachment properties): properties of every type, named properties with string
// and numeric names, multi-values and the 4-byte padding of variable-length values.
//
// Example:
//   TnefPropertyList properties;
//   properties.Unicode(0x3707, "report.pdf").Int32(0x3705, 1);
//   Platform::Bytes tnef = TnefWriter()
//       .Header()
//       .Attribute(2, TnefWriter::AttachRenderData, TnefWriter::RenderData())
//       .Attribute(2, TnefWriter::AttachData, pdfBytes)
//       .Attribute(2, TnefWriter::Attachment, properties.Build())
//       .Build();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"

namespace TestSupport {

class TnefPropertyList {
 public:
  // The GUID of a named property (16 bytes as stored).
  using NameGuid = std::vector<uint8_t>;

  // Fixed-size values (the value bytes as stored).
  TnefPropertyList& Int16(uint16_t id, int16_t value);   // 0x0002, padded to 4 bytes
  TnefPropertyList& Int32(uint16_t id, int32_t value);   // 0x0003
  TnefPropertyList& Float(uint16_t id, float value);     // 0x0004
  TnefPropertyList& Double(uint16_t id, double value);   // 0x0005
  TnefPropertyList& Currency(uint16_t id, int64_t value);  // 0x0006
  TnefPropertyList& AppTime(uint16_t id, double days);   // 0x0007
  TnefPropertyList& Error(uint16_t id, int32_t value);   // 0x000A
  TnefPropertyList& Bool(uint16_t id, bool value);       // 0x000B
  TnefPropertyList& Int64(uint16_t id, int64_t value);   // 0x0014
  TnefPropertyList& FileTime(uint16_t id, int64_t value);  // 0x0040
  TnefPropertyList& ClassId(uint16_t id, const std::vector<uint8_t>& guid);  // 0x0048
  TnefPropertyList& Null(uint16_t id);                   // 0x0001, no value bytes
  // Variable-size values: a count, then per value a length, the data and zero padding to 4.
  TnefPropertyList& String8(uint16_t id, std::string_view bytes);   // 0x001E, a zero byte appended
  TnefPropertyList& Unicode(uint16_t id, std::string_view utf8);    // 0x001F, UTF-16LE with a zero unit
  TnefPropertyList& Binary(uint16_t id, Platform::ByteSpan bytes);  // 0x0102
  TnefPropertyList& Object(uint16_t id, Platform::ByteSpan bytes);  // 0x000D
  // Multi-values (type | 0x1000): a count, then the values.
  TnefPropertyList& MultiInt32(uint16_t id, const std::vector<int32_t>& values);
  TnefPropertyList& MultiUnicode(uint16_t id, const std::vector<std::string>& values);
  // Any property: the type, the id, then the bytes exactly as given (count, values, padding).
  TnefPropertyList& Raw(uint16_t type, uint16_t id, Platform::ByteSpan body);

  // Named properties (ids 0x8000 to 0xFFFE): the next property added gets this name.
  TnefPropertyList& NamedString(const NameGuid& guid, std::string_view name);
  TnefPropertyList& NamedNumeric(const NameGuid& guid, int32_t numericId);
  TnefPropertyList& NamedKind(const NameGuid& guid, int32_t kind);  // a kind other than 0 and 1: nothing follows

  // The declared property count (default: the number of properties added).
  TnefPropertyList& SetCount(int32_t count);
  // Raw bytes appended after the properties.
  TnefPropertyList& Append(Platform::ByteSpan bytes);

  Platform::Bytes Build() const;

  // Value helpers.
  static Platform::Bytes Utf16(std::string_view utf8, bool terminate = true);
  static NameGuid SampleGuid();

 private:
  TnefPropertyList& Fixed(uint16_t type, uint16_t id, Platform::Bytes value);
  TnefPropertyList& Variable(uint16_t type, uint16_t id, const std::vector<Platform::Bytes>& values);
  void Header(uint16_t type, uint16_t id);

  Platform::Bytes body_;
  Platform::Bytes pendingName_;
  int32_t added_ = 0;
  std::optional<int32_t> count_;
};

class TnefWriter {
 public:
  // Tags used by the tests.
  static constexpr uint32_t Subject = 0x00018004;
  static constexpr uint32_t MessageClass = 0x00078008;
  static constexpr uint32_t AttachTitle = 0x00018010;
  static constexpr uint32_t AttachCreateDate = 0x00038012;
  static constexpr uint32_t AttachModifyDate = 0x00038013;
  static constexpr uint32_t AttachData = 0x0006800F;
  static constexpr uint32_t AttachRenderData = 0x00069002;
  static constexpr uint32_t MapiProperties = 0x00069003;
  static constexpr uint32_t RecipientTable = 0x00069004;
  static constexpr uint32_t Attachment = 0x00069005;
  static constexpr uint32_t OemCodepage = 0x00069007;
  static constexpr uint32_t TnefVersion = 0x00089006;

  // Header: the signature (0x223E9F78 by default) and the 16-bit key.
  TnefWriter& Header(uint32_t signature = 0x223E9F78, uint16_t key = 0x0102);
  // Attribute: level, tag, the value's length, the value and its checksum (the sum of the value
  // bytes modulo 65536 unless one is given).
  TnefWriter& Attribute(uint8_t level, uint32_t tag, Platform::ByteSpan value, std::optional<uint16_t> checksum = std::nullopt);
  // AttributeClaiming: an attribute whose length field says `length` while only `value` follows
  // (no checksum is written).
  TnefWriter& AttributeClaiming(uint8_t level, uint32_t tag, int32_t length, Platform::ByteSpan value);
  TnefWriter& Raw(Platform::ByteSpan bytes);

  // Common message attributes.
  TnefWriter& Version(int32_t version = 0x00010000);
  TnefWriter& Codepage(int32_t codepage);
  // A whole attachment: rendering data, title, data, then properties (when given).
  TnefWriter& SimpleAttachment(std::string_view title, Platform::ByteSpan data,
                               const std::optional<TnefPropertyList>& properties = std::nullopt);

  Platform::Bytes Build() const { return bytes_; }

  // Value helpers: 8-bit text with a zero byte, a plain date (seven 16-bit fields), a 32-bit
  // integer, and the 14-byte rendering value.
  static Platform::Bytes Text(std::string_view text);
  static Platform::Bytes Date(int year, int month, int day, int hour, int minute, int second, int weekday = 0);
  static Platform::Bytes Int32(int32_t value);
  static Platform::Bytes RenderData();

 private:
  Platform::Bytes bytes_;
};

}  // namespace TestSupport
