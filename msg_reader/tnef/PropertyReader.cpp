/*
 * Walks the values of the TNEF attribute that the owning TnefReader has just framed. Load reads a
 * property or row count for list attributes, or treats any other attribute as one plain value
 * spanning its raw bytes. ReadNextProperty reads each property's tag, optional name and value
 * count, and ReadNextValue steps through the values, keeping valueStart_ and valueLength_ on the
 * value under the cursor. Each ReadValueAs member passes BeginRead, which requires the stream to
 * sit at valueStart_ and the value to be unread, and then consumes it. EndWalk moves the property
 * index to the count, so a failed check ends the walk for the rest of the attribute.
 */
#include "msg_reader/tnef/PropertyReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "msg_reader/tnef/TnefReader.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace RivUroraz::Tnef {

using Enums::ComplianceStatus;

namespace {

// Sentinels returned by ValueSize: kVariableSize for types whose values start with a 4-byte length
// prefix, kUnsupported for types the walk cannot size.
constexpr int64_t kVariableSize = -1;
constexpr int64_t kUnsupported = -2;
// Largest single read in ReadRaw, and its reserve cap when the input length is unknown.
constexpr int64_t kReadChunk = 65536;

// Bytes per value of a property type (the multi-value bit removed).
int64_t ValueSize(int32_t type) {
  // Zero-size types take no bytes, so their values are only counted; this is why
  // ReadNextPropertyCore caps their count separately.
  switch (type) {
    case 0x0000:
    case 0x0001:
      return 0;
    case 0x0002:
    case 0x0003:
    case 0x0004:
    case 0x000A:
    case 0x000B:
      return 4;
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0014:
    case 0x0040:
      return 8;
    case 0x0048:
      return 16;
    case 0x000D:
    case 0x001E:
    case 0x001F:
    case 0x0102:
      return kVariableSize;
    default:
      return kUnsupported;
  }
}

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8, 0 stays 0.
int64_t PaddedLength(int64_t length) { return (length + 3) & ~int64_t{3}; }

int32_t TruncateToInt32(double value) {
  // The range test is negated so that NaN, which fails every comparison, also gets the minimum.
  // The bounds are exclusive, so -2147483648.9 truncates to -2147483648 and 2147483648.0 gives the
  // minimum.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int64_t TruncateToInt64(double value) {
  // Same shape at 64 bits; the lower bound is inclusive because -2^63 is exactly representable as
  // a double.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Falls back to Latin-1 when the platform cannot supply code page 1252.
std::shared_ptr<const Platform::Encoding> Windows1252() {
  if (auto encoding = Platform::Encoding::TryGetEncoding(1252)) return encoding;
  return Platform::Encoding::Latin1();
}

}  // namespace

// ---- Walking ------------------------------------------------------------------------------------

int32_t PropertyReader::ValueType() const noexcept {
  // Plain attributes take their type from the attribute; list values use the tag type with the
  // multi-value bit masked, so 0x1003 is seen as 0x0003 by ValueSize and the read switches.
  return plain_ ? reader_->AttributeType() : static_cast<int32_t>(tagType_ & ~MultiValuedFlag);
}

// Bytes from the current stream position to the end of the attribute's raw value; every count and
// length check compares against this.
int64_t PropertyReader::AttributeBytesLeft() const { return reader_->AttributeRawValueEnd() - reader_->StreamOffset(); }

// With propertyIndex_ at propertyCount_ ReadNextProperty returns false, and zero value counts make
// ReadNextValue and BeginRead refuse. badValue separates malformed counts or lengths from running
// out of input.
bool PropertyReader::EndWalk(bool badValue) {
  propertyIndex_ = propertyCount_;
  valueIndex_ = valueCount_ = 0;
  if (badValue) reader_->SetComplianceError(ComplianceStatus::BadAttributeValue);
  return false;
}

// All walk and name state is reset so nothing from the previous attribute shows through;
// attachMethod_ is left as it is.
void PropertyReader::Load() {
  plain_ = false;
  propertyCount_ = propertyIndex_ = rowCount_ = 0;
  valueCount_ = valueIndex_ = 0;
  valueRead_ = false;
  tagId_ = tagType_ = 0;
  isNamed_ = false;
  nameKind_ = -1;
  nameId_ = 0;
  nameText_.clear();
  nameGuid_ = Platform::Guid();

  const uint32_t tag = reader_->AttributeTag();
  const bool properties = tag == TnefAttributeTag::MapiProperties || tag == TnefAttributeTag::Attachment;
  if (properties || tag == TnefAttributeTag::RecipientTable) {
    // The count itself needs four bytes; without them the error is recorded and both counts stay
    // zero.
    if (AttributeBytesLeft() < 4) {
      reader_->SetComplianceError(ComplianceStatus::BadAttributeValue);
      return;
    }
    int32_t count = reader_->ReadInt32();
    if (count < 0) {
      // A negative count becomes zero, with BadPropertyLength for property lists and BadRowCount
      // for the recipient table.
      reader_->SetComplianceError(properties ? ComplianceStatus::BadPropertyLength : ComplianceStatus::BadRowCount);
      count = 0;
    } else if (int64_t{count} * 4 > AttributeBytesLeft()) {
      // Each property (or row) takes at least four bytes.
      reader_->SetComplianceError(ComplianceStatus::BadAttributeValue);
      // A count of 3 with 10 bytes left needs at least 12, so it is replaced by zero.
      count = 0;
    }
    (properties ? propertyCount_ : rowCount_) = count;
    // The recipient table sets only rowCount_, leaving propertyCount_ zero, so ReadNextProperty
    // finds nothing to walk.
    return;
  }
  // Any other attribute becomes one plain value over its whole raw value; valueIndex_ stays 0, so
  // BeginRead accepts it once.
  plain_ = true;
  valueCount_ = 1;
  valueStart_ = reader_->AttributeRawValueStreamOffset();
  valueLength_ = reader_->AttributeRawValueLength();
}

bool PropertyReader::ReadNextProperty() {
  if (plain_) return false;
  try {
    // Unread values of the previous property are passed over first, since the next tag follows its
    // last value.
    SkipValues();
    if (propertyIndex_ >= propertyCount_) return false;
    return ReadNextPropertyCore();
  } catch (const Platform::EndOfStreamException&) {
    // Running out of input ends the walk without a compliance error.
    return EndWalk(false);
  }
}

void PropertyReader::SkipValues() {
  if (valueIndex_ >= valueCount_) return;
  const int64_t size = ValueSize(ValueType());
  if (size >= 0) {
    // valueStart_ is the start of the current value, so the rest end at start + size × remaining:
    // three unread 4-byte values at index 0 give start + 12.
    const int64_t target = valueStart_ + size * (valueCount_ - valueIndex_);
    valueIndex_ = valueCount_;
    if (!reader_->Seek(target)) EndWalk(false);
    return;
  }
  // Variable-length values must be stepped one at a time, each length prefix locating the next
  // value.
  while (ReadNextValue()) {
  }
}

bool PropertyReader::ReadNextPropertyCore() {
  // Per-property state is cleared so a property that fails halfway does not report the previous
  // property's name.
  valueCount_ = valueIndex_ = 0;
  valueRead_ = false;
  isNamed_ = false;
  nameKind_ = -1;
  nameId_ = 0;
  nameText_.clear();
  nameGuid_ = Platform::Guid();

  // The tag is four bytes, type first, then id.
  if (AttributeBytesLeft() < 4) return EndWalk(true);
  tagType_ = static_cast<uint16_t>(reader_->ReadInt16());
  tagId_ = static_cast<uint16_t>(reader_->ReadInt16());
  ++propertyIndex_;

  // Ids 0x8000 to 0xFFFE carry a name: a 16-byte GUID and a 4-byte kind, hence the 20-byte check.
  if (tagId_ >= 0x8000 && tagId_ <= 0xFFFE) {
    isNamed_ = true;
    if (AttributeBytesLeft() < 20) return EndWalk(true);
    const Platform::Bytes guid = ReadRaw(16);
    // A short result from ReadRaw means the input ended.
    if (guid.size() != 16) return EndWalk(false);
    nameGuid_ = Platform::Guid(guid);
    nameKind_ = reader_->ReadInt32();
    if (nameKind_ == 1) {
      if (AttributeBytesLeft() < 4) return EndWalk(true);
      const int32_t length = reader_->ReadInt32();
      // The padded end of the name is measured from here, just after its length prefix.
      const int64_t start = reader_->StreamOffset();
      // The padded length must fit: a 5-byte name needs 8 bytes left.
      if (length < 0 || PaddedLength(length) > AttributeBytesLeft()) return EndWalk(true);
      // Trailing zero UTF-16 units are stripped two bytes at a time before decoding.
      Platform::Bytes name = ReadRaw(length);
      while (name.size() >= 2 && name[name.size() - 1] == 0 && name[name.size() - 2] == 0) name.resize(name.size() - 2);
      nameText_ = Platform::Encoding::Unicode()->GetString(name);
      // ReadRaw stops at the data's end, so this seek passes the padding: length 5 read from
      // offset s lands at s + 8.
      if (!reader_->Seek(start + PaddedLength(length))) return EndWalk(false);
    } else if (nameKind_ == 0) {
      if (AttributeBytesLeft() < 4) return EndWalk(true);
      nameId_ = reader_->ReadInt32();
    } else {
      // An unknown kind reads no name data; the error is recorded but the walk goes on to the
      // value count.
      reader_->SetComplianceError(ComplianceStatus::BadAttributeValue);
    }
  }

  const int64_t size = ValueSize(ValueType());
  // A value of unknown type cannot be sized, so nothing after it can be found; the walk ends and
  // UnsupportedType is recorded.
  if (size == kUnsupported) {
    EndWalk(false);
    reader_->SetComplianceError(ComplianceStatus::UnsupportedType);
    return false;
  }
  int32_t count = 1;
  // Multi-valued and variable-length properties carry a 4-byte value count; a single fixed-size
  // value has an implicit count of 1.
  if (IsMultiValued() || size == kVariableSize) {
    if (AttributeBytesLeft() < 4) return EndWalk(true);
    count = reader_->ReadInt32();
    if (count < 0) {
      reader_->SetComplianceError(ComplianceStatus::BadAttributeValue);
      count = 0;
    }
  }
  const int64_t left = AttributeBytesLeft();
  // Zero-size counts are capped at kMaxZeroSizeValueCount; other counts must fit the bytes left,
  // variable values counted at their 4-byte minimum. A multi-valued 4-byte type with count 1000
  // needs 4000 bytes.
  if (size == 0 ? count > kMaxZeroSizeValueCount : int64_t{count} * (size > 0 ? size : 4) > left) return EndWalk(true);

  valueCount_ = count;
  valueIndex_ = 0;
  // A count of zero is accepted with no current value; otherwise the first value is framed.
  return count == 0 || SetCurrentValue();
}

bool PropertyReader::SetCurrentValue() {
  // The value starts where the stream stands: after the count, or at the end of the previous
  // value.
  valueStart_ = reader_->StreamOffset();
  valueRead_ = false;
  const int64_t size = ValueSize(ValueType());
  if (size >= 0) {
    valueLength_ = size;
  } else {
    if (AttributeBytesLeft() < 4) return EndWalk(true);
    // Peeking leaves the stream at valueStart_, where BeginRead requires it.
    const int32_t length = reader_->PeekInt32();
    if (length < 0) return EndWalk(true);
    // The span covers prefix, data and padding: a 5-byte string takes 4 + 8 = 12 bytes.
    valueLength_ = 4 + PaddedLength(length);
  }
  // A value running past the attribute's end ends the walk with BadAttributeValue.
  if (valueStart_ + valueLength_ > reader_->AttributeRawValueEnd()) return EndWalk(true);
  // The first value of property 0x3705 is copied into attachMethod_ as soon as it is framed,
  // whether or not the caller reads it.
  if (tagId_ == 0x3705 && valueIndex_ == 0 && valueLength_ >= 4) attachMethod_ = reader_->PeekInt32();
  return true;
}

bool PropertyReader::ReadNextValue() {
  if (plain_ || valueIndex_ >= valueCount_) return false;
  try {
    // Seeks to the value's end whether or not it was read, since reading variable-length data
    // stops before the padding.
    if (!reader_->Seek(valueStart_ + valueLength_)) return EndWalk(false);
    // Past the last value valueIndex_ equals valueCount_, which BeginRead then refuses.
    if (++valueIndex_ >= valueCount_) return false;
    return SetCurrentValue();
  } catch (const Platform::EndOfStreamException&) {
    return EndWalk(false);
  }
}

// ---- Values -------------------------------------------------------------------------------------

void PropertyReader::BeginRead() {
  if (valueIndex_ >= valueCount_ || valueRead_) {
    throw Platform::InvalidOperationException("The value was read already or does not exist.");
  }
  // The stream must still be exactly at valueStart_; a read from anywhere else would consume the
  // wrong bytes.
  if (reader_->StreamOffset() != valueStart_) throw Platform::InvalidOperationException("The reader has moved past the value.");
  valueRead_ = true;
}

void PropertyReader::BeginPlainRead(int64_t size) {
  // Checked only for a current unread value; otherwise BeginRead throws its own message. A 2-byte
  // plain value read as a 4-byte type fails here.
  if (valueIndex_ < valueCount_ && !valueRead_ && valueLength_ < size) {
    throw Platform::InvalidOperationException("The value is shorter than its type.");
  }
  BeginRead();
}

Platform::Bytes PropertyReader::ReadRaw(int64_t count) {
  Platform::Bytes bytes;
  // With a known input length the count was checked against it, so the whole value is reserved at
  // once; otherwise the buffer grows only with the bytes actually read.
  const int64_t room = reader_->InputLength() ? count : std::min<int64_t>(count, kReadChunk);
  bytes.reserve(static_cast<size_t>(std::max<int64_t>(room, 0)));
  // Reads in chunks of at most kReadChunk; each chunk is sized, filled by repeated calls, then
  // trimmed to what arrived.
  while (static_cast<int64_t>(bytes.size()) < count) {
    const size_t start = bytes.size();
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(count - static_cast<int64_t>(start), kReadChunk));
    bytes.resize(start + static_cast<size_t>(chunk));
    int32_t got = 0;
    while (got < chunk) {
      const int32_t read = reader_->ReadAttributeRawValue(bytes, static_cast<int32_t>(start) + got, chunk - got);
      // A zero-byte read means the value or input has ended; the short chunk is kept and the loop
      // stops, so the result can be shorter than count.
      if (read == 0) break;
      got += read;
    }
    bytes.resize(start + static_cast<size_t>(got));
    if (got < chunk) break;
  }
  return bytes;
}

std::shared_ptr<const Platform::Encoding> PropertyReader::MessageEncoding() const {
  const int32_t codepage = reader_->MessageCodepage();
  // Code pages 0 and 1252 go straight to Windows-1252 without a lookup.
  if (codepage == 0 || codepage == 1252) return Windows1252();
  if (auto encoding = Platform::Encoding::TryGetEncoding(codepage)) return encoding;
  return Windows1252();
}

std::string PropertyReader::DecodeText8(Platform::Bytes bytes) const {
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  if (bytes.empty()) return {};
  try {
    return MessageEncoding()->GetString(bytes);
  } catch (const Platform::Exception&) {
    // If the message encoding fails to decode, Windows-1252 is used instead.
    return Windows1252()->GetString(bytes);
  }
}

Platform::Bytes PropertyReader::ReadValueAsBytes() {
  const int32_t type = ValueType();
  if (plain_) {
    // Plain attributes: only these four types, and the whole raw value is returned.
    if (type != TnefAttributeType::Triples && type != TnefAttributeType::String && type != TnefAttributeType::Text &&
        type != TnefAttributeType::Byte) {
      throw Platform::ArgumentOutOfRangeException("AttributeType");
    }
    BeginRead();
    return ReadRaw(valueLength_);
  }
  switch (type) {
    case 0x000D:
    case 0x001E:
    case 0x001F:
    case 0x0102: {
      BeginRead();
      // The 4-byte prefix gives the data length; only that many bytes are returned, padding
      // excluded.
      const int32_t length = reader_->ReadInt32();
      return ReadRaw(length);
    }
    case 0x0048:
      BeginRead();
      // Type 0x0048 values are a fixed 16 bytes.
      return ReadRaw(16);
    default:
      throw Platform::InvalidOperationException("The property type cannot be read as bytes.");
  }
}

std::string PropertyReader::ReadValueAsString() {
  const int32_t type = ValueType();
  if (plain_) {
    if (type != TnefAttributeType::String && type != TnefAttributeType::Text && type != TnefAttributeType::Byte) {
      throw Platform::InvalidOperationException("The attribute type cannot be read as a string.");
    }
    BeginRead();
    return DecodeText8(ReadRaw(valueLength_));
  }
  // 0x000D is readable as bytes but not as a string.
  if (type != 0x001E && type != 0x001F && type != 0x0102) {
    throw Platform::InvalidOperationException("The property type cannot be read as a string.");
  }
  BeginRead();
  const int32_t length = reader_->ReadInt32();
  Platform::Bytes bytes = ReadRaw(length);
  // Every type except 0x001F is 8-bit text decoded with the message encoding.
  if (type != 0x001F) return DecodeText8(std::move(bytes));
  // An odd last byte cannot form a UTF-16 unit and is dropped before trailing zero units are
  // stripped.
  if (bytes.size() % 2 != 0) bytes.pop_back();
  while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) bytes.resize(bytes.size() - 2);
  return Platform::Encoding::Unicode()->GetString(bytes);
}

std::optional<Platform::Uri> PropertyReader::ReadValueAsUri() {
  const std::string text = ReadValueAsString();
  // The absolute form is tried first; "a" is not absolute and comes back relative.
  if (auto absolute = Platform::Uri::TryCreate(text, Platform::UriKind::Absolute)) return absolute;
  return Platform::Uri::TryCreate(text, Platform::UriKind::Relative);
}

int32_t PropertyReader::ReadValueAsInt32() {
  const int32_t type = ValueType();
  if (plain_) {
    switch (type) {
      case TnefAttributeType::Short:
      case TnefAttributeType::Word:
        // Plain values are checked for length first: 16-bit types need 2 bytes, 32-bit types 4.
        BeginPlainRead(2);
        return reader_->ReadInt16();
      case TnefAttributeType::Long:
      case TnefAttributeType::Byte:
      case TnefAttributeType::DWord:
        BeginPlainRead(4);
        return reader_->ReadInt32();
      default:
        throw Platform::InvalidOperationException("The attribute type cannot be read as an integer.");
    }
  }
  switch (type) {
    case 0x0002:
      BeginRead();
      // Only the low 16 bits are kept, so -2 stored as type 0x0002 reads as 0xFFFE.
      return reader_->ReadInt32() & 0xFFFF;
    case 0x0003:
    case 0x000A:
      BeginRead();
      return reader_->ReadInt32();
    case 0x000B:
      BeginRead();
      // Only the low byte counts, so any nonzero high bytes are ignored.
      return reader_->ReadInt32() & 0xFF;
    case 0x0004:
      BeginRead();
      // Truncation is toward zero: -3.99 gives -3; NaN or out of range gives the int32 minimum.
      return TruncateToInt32(reader_->ReadSingle());
    case 0x0005:
      BeginRead();
      return TruncateToInt32(reader_->ReadDouble());
    case 0x0006:
    case 0x0014:
      BeginRead();
      // The 8-byte types give their low 32 bits, taken through unsigned casts.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(reader_->ReadInt64())));
    default:
      throw Platform::InvalidOperationException("The property type cannot be read as an integer.");
  }
}

int64_t PropertyReader::ReadValueAsInt64() {
  const int32_t type = ValueType();
  if (plain_) {
    switch (type) {
      case TnefAttributeType::Short:
      case TnefAttributeType::Word:
        BeginPlainRead(2);
        return reader_->ReadInt16();
      case TnefAttributeType::Long:
      case TnefAttributeType::DWord:
        BeginPlainRead(4);
        return reader_->ReadInt32();
      case TnefAttributeType::Byte:
        // Plain byte attributes read eight bytes here but four in ReadValueAsInt32.
        BeginPlainRead(8);
        return reader_->ReadInt64();
      default:
        throw Platform::InvalidOperationException("The attribute type cannot be read as an integer.");
    }
  }
  switch (type) {
    case 0x0002:
      BeginRead();
      return reader_->ReadInt32() & 0xFFFF;
    case 0x0003:
    case 0x000A:
      BeginRead();
      return reader_->ReadInt32();
    case 0x000B:
      BeginRead();
      return reader_->ReadInt32() & 0xFF;
    case 0x0004:
      BeginRead();
      // Same truncation at 64 bits: 2.5e9 gives 2500000000, 1e300 gives the minimum.
      return TruncateToInt64(reader_->ReadSingle());
    case 0x0005:
      BeginRead();
      return TruncateToInt64(reader_->ReadDouble());
    case 0x0006:
    case 0x0014:
      BeginRead();
      return reader_->ReadInt64();
    default:
      throw Platform::InvalidOperationException("The property type cannot be read as an integer.");
  }
}

Platform::DateTimeOffset PropertyReader::ReadValueAsDateTime() {
  const int32_t type = ValueType();
  if (plain_) {
    if (type != TnefAttributeType::Date) throw Platform::InvalidOperationException("The attribute type cannot be read as a date.");
    BeginRead();
    // Seven 16-bit fields need 14 bytes; a shorter value records BadDate.
    if (valueLength_ < 14) {
      reader_->SetComplianceError(ComplianceStatus::BadDate);
      return Platform::DateTimeOffset::MinValue();
    }
    int16_t fields[7];
    for (int16_t& field : fields) field = reader_->ReadInt16();
    std::optional<Platform::DateTimeOffset> value;
    try {
      // The seventh field is read but not used.
      value = Platform::DateTimeOffset(Platform::DateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]));
    } catch (const Platform::ArgumentException&) {
      // An impossible date, such as month 13, throws ArgumentException and becomes BadDate with
      // the minimum value.
      value.reset();
    }
    if (value) return *value;
    reader_->SetComplianceError(ComplianceStatus::BadDate);
    return Platform::DateTimeOffset::MinValue();
  }
  switch (type) {
    case 0x0007: {
      BeginRead();
      const double days = reader_->ReadDouble();
      // The range is exclusive: 3e6 days lies past 2958466 and throws.
      if (!(days > -657435.0 && days < 2958466.0)) throw Platform::ArgumentException("Invalid OLE Automation Date.", "value");
      return Platform::DateTimeOffset(Platform::DateTime::FromOADate(days));
    }
    case 0x0040:
      BeginRead();
      // The 64-bit value is a FILETIME.
      return Platform::DateTimeOffset::FromFileTime(reader_->ReadInt64());
    default:
      throw Platform::InvalidOperationException("The property type cannot be read as a date.");
  }
}

}  // namespace RivUroraz::Tnef
