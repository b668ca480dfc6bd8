// File: msg_reader/tnef/PropertyReader.h
//
// PropertyReader: reads the values of the TNEF attribute its TnefReader has just framed. For the
// property-list attributes (message properties, attachment properties) it walks the MAPI
// properties (ReadNextProperty), including named properties, multi-values and the 4-byte padding of
// variable-length values (ReadNextValue); for every other attribute the whole raw value is the one
// value. Each value is read once, by one of the ReadValueAs... members.
//
// Every count and length taken from the input is checked against the bytes left in the attribute
// before anything is sized or looped by it: a breach records BadAttributeValue and ends the
// attribute's property walk. Values of the zero-size types (unspecified, null) are refused beyond
// 65,536 per property.
//
// Example:
//   PropertyReader& properties = reader.TnefPropertyReader();
//   while (properties.ReadNextProperty()) {
//     if (properties.PropertyId() == 0x3707) name = properties.ReadValueAsString();
//   }
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/DateTimeOffset.h"
#include "platform/Encoding.h"
#include "platform/Guid.h"
#include "platform/Uri.h"

namespace RivUroraz::Tnef {

class TnefReader;

class PropertyReader {
 public:
  // Property types of a property list (the multi-value bit aside).
  static constexpr uint16_t MultiValuedFlag = 0x1000;
  static constexpr int32_t kMaxZeroSizeValueCount = 65536;

  explicit PropertyReader(TnefReader& reader) noexcept : reader_(&reader) {}
  PropertyReader(const PropertyReader&) = delete;
  PropertyReader& operator=(const PropertyReader&) = delete;

  // Load: prepares for the attribute just framed: a property count (message and attachment
  // properties; negative is BadPropertyLength), a row count (recipient table; negative is
  // BadRowCount; rows are not read), or the raw value as the single value.
  void Load();

  // ReadNextProperty: skips what is left of the current property and reads the next property's tag,
  // name and value count. False when there are no more, on running out of input, on an unsupported
  // type (UnsupportedType) or a count or length the attribute cannot hold (BadAttributeValue).
  bool ReadNextProperty();
  // ReadNextValue: moves to the next value of the current property; false when there is none.
  bool ReadNextValue();

  // The current property.
  uint16_t PropertyId() const noexcept { return tagId_; }
  // The type with the multi-value bit.
  uint16_t PropertyType() const noexcept { return tagType_; }
  bool IsMultiValued() const noexcept { return (tagType_ & MultiValuedFlag) != 0; }
  bool IsNamedProperty() const noexcept { return isNamed_; }
  // The name of a named property: its GUID, and a numeric id (kind 0) or a string name (kind 1).
  const Platform::Guid& PropertyNameGuid() const noexcept { return nameGuid_; }
  int32_t PropertyNameKind() const noexcept { return nameKind_; }
  int32_t PropertyNameId() const noexcept { return nameId_; }
  const std::string& PropertyNameText() const noexcept { return nameText_; }

  int32_t PropertyCount() const noexcept { return propertyCount_; }
  int32_t RowCount() const noexcept { return rowCount_; }
  int32_t ValueCount() const noexcept { return valueCount_; }
  // The length of the current value's bytes in the input (with length prefix and padding).
  int64_t RawValueLength() const noexcept { return valueLength_; }
  int64_t RawValueStreamOffset() const noexcept { return valueStart_; }

  // AttachMethod: 1 after an attachment rendering attribute; the value of property 0x3705 once read.
  int32_t AttachMethod() const noexcept { return attachMethod_; }
  void SetAttachMethod(int32_t value) noexcept { attachMethod_ = value; }

  // The reads of the current value. InvalidOperationException for a value already read, a value that
  // does not exist, or a type the member does not handle.
  //
  // ReadValueAsBytes: raw bytes of plain triples, string, text and byte attributes
  // (ArgumentOutOfRangeException "AttributeType" for other plain types); the data of object, 8-bit,
  // UTF-16 and byte-string properties without length and padding; the 16 bytes of a class id.
  Platform::Bytes ReadValueAsBytes();
  // ReadValueAsString: 8-bit text (plain string, text, byte attributes; 8-bit and byte-string
  // properties) without trailing zero bytes, decoded with the message encoding; UTF-16 text without
  // trailing zero units.
  std::string ReadValueAsString();
  // ReadValueAsUri: the string as an absolute URI if it is one, else a relative one, else nothing.
  std::optional<Platform::Uri> ReadValueAsUri();
  // ReadValueAsInt32 / ReadValueAsInt64: integers, booleans (low byte), error codes, currency and
  // 64-bit values (low bits), floating-point values truncated toward zero (NaN or out of range:
  // the type's minimum).
  int32_t ReadValueAsInt32();
  int64_t ReadValueAsInt64();
  // ReadValueAsDateTime: a plain date attribute (seven 16-bit fields, local time; an impossible or
  // short date records BadDate and gives the zero date), an OLE Automation date (ArgumentException "Invalid OLE
  // Automation Date." for "value" outside -657435..2958466 exclusive) or a FILETIME, in local time.
  Platform::DateTimeOffset ReadValueAsDateTime();

  // MessageEncoding: the encoding of 8-bit text: Windows-1252 for code page 0 or 1252 or one the
  // platform cannot provide, else that code page's.
  std::shared_ptr<const Platform::Encoding> MessageEncoding() const;

  // Readers are equal when they belong to the same TnefReader.
  friend bool operator==(const PropertyReader& a, const PropertyReader& b) noexcept { return a.reader_ == b.reader_; }

 private:
  bool IsPlainAttribute() const noexcept { return plain_; }
  int32_t ValueType() const noexcept;
  void BeginRead();
  void BeginPlainRead(int64_t size);
  bool ReadNextPropertyCore();
  bool SetCurrentValue();
  void SkipValues();
  int64_t AttributeBytesLeft() const;
  bool EndWalk(bool badValue);
  Platform::Bytes ReadRaw(int64_t count);
  std::string DecodeText8(Platform::Bytes bytes) const;

  TnefReader* reader_;
  bool plain_ = false;
  uint16_t tagId_ = 0;
  uint16_t tagType_ = 0;
  bool isNamed_ = false;
  Platform::Guid nameGuid_;
  int32_t nameKind_ = -1;
  int32_t nameId_ = 0;
  std::string nameText_;
  int32_t propertyCount_ = 0;
  int32_t propertyIndex_ = 0;
  int32_t rowCount_ = 0;
  int32_t valueCount_ = 0;
  int32_t valueIndex_ = 0;
  int64_t valueStart_ = 0;
  int64_t valueLength_ = 0;
  bool valueRead_ = false;
  int32_t attachMethod_ = 1;
};

}  // namespace RivUroraz::Tnef
