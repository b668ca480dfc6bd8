/*
 * Serializes TNEF test data as little-endian bytes. TnefPropertyList gathers typed properties into
 * body_, writing any name set by a Named* call ahead of the next property. Build then prefixes the
 * property count. TnefWriter appends the header, attributes and raw bytes to bytes_ in call order;
 * a property list's Build output usually becomes the value of an attribute. Neither class checks
 * the order or the contents, so tests can write malformed streams as easily as valid ones.
 */
#include "testing/TnefWriter.h"

#include <bit>
#include <cstring>

#include "platform/Text.h"

namespace TestSupport {

namespace {

// Writes the value's bytes lowest first, whatever the host byte order: Put(out, uint16_t{0x1234})
// appends 0x34 then 0x12. std::bit_cast needs equal sizes, so only 1-, 2-, 4- and 8-byte types
// compile.
template <typename T>
void Put(Platform::Bytes& out, T value) {
  using Unsigned = std::conditional_t<sizeof(T) == 1, uint8_t,
                   std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
  const auto bits = std::bit_cast<Unsigned>(value);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void PutBytes(Platform::Bytes& out, Platform::ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Pads by the length of the value just written, not by the buffer size: 5 adds three zeros, while
// 0 and 8 add none.
void Pad(Platform::Bytes& out, size_t length) {
  while (length % 4 != 0) {
    out.push_back(0);
    ++length;
  }
}

template <typename T>
Platform::Bytes ValueBytes(T value) {
  Platform::Bytes out;
  Put(out, value);
  return out;
}

}  // namespace

// ---- Property lists -----------------------------------------------------------------------------

void TnefPropertyList::Header(uint16_t type, uint16_t id) {
  // Type, then id, each 16 bits. Any pending name is written after them and then cleared, so a
  // name applies to exactly one property. added_ counts every call, Raw included, and Build
  // declares that count unless SetCount overrides it.
  Put(body_, type);
  Put(body_, id);
  PutBytes(body_, pendingName_);
  pendingName_.clear();
  ++added_;
}

TnefPropertyList& TnefPropertyList::Fixed(uint16_t type, uint16_t id, Platform::Bytes value) {
  Header(type, id);
  PutBytes(body_, value);
  // Int16's 2 bytes get two zero bytes of padding; 4- and 8-byte values and Null's empty value get
  // none.
  Pad(body_, value.size());
  return *this;
}

TnefPropertyList& TnefPropertyList::Variable(uint16_t type, uint16_t id, const std::vector<Platform::Bytes>& values) {
  Header(type, id);
  // The value count comes first, then each value's length before padding. String8("abc") gives
  // count 1, length 4 and "abc\0" with no padding. Unicode("ab") gives length 6, because of the
  // terminator, followed by 2 zero bytes.
  Put(body_, static_cast<int32_t>(values.size()));
  for (const Platform::Bytes& value : values) {
    Put(body_, static_cast<int32_t>(value.size()));
    PutBytes(body_, value);
    Pad(body_, value.size());
  }
  return *this;
}

TnefPropertyList& TnefPropertyList::Int16(uint16_t id, int16_t value) { return Fixed(0x0002, id, ValueBytes(value)); }
TnefPropertyList& TnefPropertyList::Int32(uint16_t id, int32_t value) { return Fixed(0x0003, id, ValueBytes(value)); }
TnefPropertyList& TnefPropertyList::Float(uint16_t id, float value) { return Fixed(0x0004, id, ValueBytes(value)); }
TnefPropertyList& TnefPropertyList::Double(uint16_t id, double value) { return Fixed(0x0005, id, ValueBytes(value)); }
TnefPropertyList& TnefPropertyList::Currency(uint16_t id, int64_t value) { return Fixed(0x0006, id, ValueBytes(value)); }
TnefPropertyList& TnefPropertyList::AppTime(uint16_t id, double days) { return Fixed(0x0007, id, ValueBytes(days)); }
TnefPropertyList& TnefPropertyList::Error(uint16_t id, int32_t value) { return Fixed(0x000A, id, ValueBytes(value)); }
// A bool is stored as a 4-byte 0 or 1, so it needs no padding.
TnefPropertyList& TnefPropertyList::Bool(uint16_t id, bool value) { return Fixed(0x000B, id, ValueBytes(int32_t{value ? 1 : 0})); }
TnefPropertyList& TnefPropertyList::Int64(uint16_t id, int64_t value) { return Fixed(0x0014, id, ValueBytes(value)); }
TnefPropertyList& TnefPropertyList::FileTime(uint16_t id, int64_t value) { return Fixed(0x0040, id, ValueBytes(value)); }
TnefPropertyList& TnefPropertyList::ClassId(uint16_t id, const std::vector<uint8_t>& guid) { return Fixed(0x0048, id, guid); }
TnefPropertyList& TnefPropertyList::Null(uint16_t id) { return Fixed(0x0001, id, {}); }

TnefPropertyList& TnefPropertyList::String8(uint16_t id, std::string_view bytes) {
  Platform::Bytes value(bytes.begin(), bytes.end());
  value.push_back(0);
  return Variable(0x001E, id, {value});
}

TnefPropertyList& TnefPropertyList::Unicode(uint16_t id, std::string_view utf8) { return Variable(0x001F, id, {Utf16(utf8)}); }

TnefPropertyList& TnefPropertyList::Binary(uint16_t id, Platform::ByteSpan bytes) {
  return Variable(0x0102, id, {Platform::Bytes(bytes.begin(), bytes.end())});
}

TnefPropertyList& TnefPropertyList::Object(uint16_t id, Platform::ByteSpan bytes) {
  return Variable(0x000D, id, {Platform::Bytes(bytes.begin(), bytes.end())});
}

TnefPropertyList& TnefPropertyList::MultiInt32(uint16_t id, const std::vector<int32_t>& values) {
  // Each value is 4 bytes, so none has a length prefix or padding.
  Header(0x1003, id);
  Put(body_, static_cast<int32_t>(values.size()));
  for (int32_t value : values) Put(body_, value);
  return *this;
}

TnefPropertyList& TnefPropertyList::MultiUnicode(uint16_t id, const std::vector<std::string>& values) {
  std::vector<Platform::Bytes> encoded;
  for (const std::string& value : values) encoded.push_back(Utf16(value));
  return Variable(0x101F, id, encoded);
}

TnefPropertyList& TnefPropertyList::Raw(uint16_t type, uint16_t id, Platform::ByteSpan body) {
  // No count, length or padding is added. This still uses up any pending name and still counts
  // toward added_.
  Header(type, id);
  PutBytes(body_, body);
  return *this;
}

TnefPropertyList& TnefPropertyList::NamedString(const NameGuid& guid, std::string_view name) {
  // Replaces any name still pending. The GUID bytes are written as given, whatever their length.
  // Next come kind 1, the byte length of the UTF-16 name including its zero unit, the name and
  // padding: "x" has length 4 and needs no padding.
  pendingName_ = guid;
  Put(pendingName_, int32_t{1});
  const Platform::Bytes text = Utf16(name);
  Put(pendingName_, static_cast<int32_t>(text.size()));
  PutBytes(pendingName_, text);
  Pad(pendingName_, text.size());
  return *this;
}

TnefPropertyList& TnefPropertyList::NamedNumeric(const NameGuid& guid, int32_t numericId) {
  pendingName_ = guid;
  // Kind 0 is followed directly by the 32-bit id, with no length.
  Put(pendingName_, int32_t{0});
  Put(pendingName_, numericId);
  return *this;
}

TnefPropertyList& TnefPropertyList::NamedKind(const NameGuid& guid, int32_t kind) {
  pendingName_ = guid;
  Put(pendingName_, kind);
  return *this;
}

TnefPropertyList& TnefPropertyList::SetCount(int32_t count) {
  count_ = count;
  return *this;
}

TnefPropertyList& TnefPropertyList::Append(Platform::ByteSpan bytes) {
  PutBytes(body_, bytes);
  return *this;
}

Platform::Bytes TnefPropertyList::Build() const {
  Platform::Bytes out;
  // Bytes from Append sit after the properties and are not counted. Build does not change the
  // list, so it can be called again.
  Put(out, count_.value_or(added_));
  PutBytes(out, body_);
  return out;
}

Platform::Bytes TnefPropertyList::Utf16(std::string_view utf8, bool terminate) {
  Platform::Bytes out;
  // Each UTF-16 unit becomes two bytes, low byte first: "A" gives 41 00, and terminate adds 00 00.
  for (char16_t unit : Platform::ToUtf16(utf8)) Put(out, static_cast<uint16_t>(unit));
  if (terminate) Put(out, uint16_t{0});
  return out;
}

TnefPropertyList::NameGuid TnefPropertyList::SampleGuid() {
  return {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
}

// ---- Streams ------------------------------------------------------------------------------------

TnefWriter& TnefWriter::Header(uint32_t signature, uint16_t key) {
  // 4-byte signature, then 2-byte key.
  Put(bytes_, signature);
  Put(bytes_, key);
  return *this;
}

TnefWriter& TnefWriter::Attribute(uint8_t level, uint32_t tag, Platform::ByteSpan value, std::optional<uint16_t> checksum) {
  // The checksum covers only the value bytes, not the level, tag or length. Bytes FF FF 02 sum to
  // 0x200, which gives checksum 0x0200. Only the low 16 bits of the 32-bit sum are kept.
  uint32_t sum = 0;
  for (uint8_t b : value) sum += b;
  bytes_.push_back(level);
  Put(bytes_, tag);
  Put(bytes_, static_cast<int32_t>(value.size()));
  PutBytes(bytes_, value);
  Put(bytes_, checksum.value_or(static_cast<uint16_t>(sum & 0xFFFF)));
  return *this;
}

TnefWriter& TnefWriter::AttributeClaiming(uint8_t level, uint32_t tag, int32_t length, Platform::ByteSpan value) {
  bytes_.push_back(level);
  Put(bytes_, tag);
  // The length field is written independently of value.size(), and no checksum follows the value.
  Put(bytes_, length);
  PutBytes(bytes_, value);
  return *this;
}

TnefWriter& TnefWriter::Raw(Platform::ByteSpan bytes) {
  PutBytes(bytes_, bytes);
  return *this;
}

TnefWriter& TnefWriter::Version(int32_t version) { return Attribute(1, TnefVersion, Int32(version)); }

TnefWriter& TnefWriter::Codepage(int32_t codepage) {
  Platform::Bytes value = Int32(codepage);
  // The value is 8 bytes: the codepage, then a zero 32-bit integer.
  Put(value, int32_t{0});
  return Attribute(1, OemCodepage, value);
}

TnefWriter& TnefWriter::SimpleAttachment(std::string_view title, Platform::ByteSpan data,
                                         const std::optional<TnefPropertyList>& properties) {
  // All four attributes are level 2, and properties are built at the time of this call.
  Attribute(2, AttachRenderData, RenderData());
  Attribute(2, AttachTitle, Text(title));
  Attribute(2, AttachData, data);
  if (properties) Attribute(2, Attachment, properties->Build());
  return *this;
}

Platform::Bytes TnefWriter::Text(std::string_view text) {
  // The bytes are copied unchanged, with no charset conversion, and one zero byte is appended.
  Platform::Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

Platform::Bytes TnefWriter::Date(int year, int month, int day, int hour, int minute, int second, int weekday) {
  Platform::Bytes out;
  // Seven 16-bit fields make 14 bytes; each int is cut to its low 16 bits.
  for (int field : {year, month, day, hour, minute, second, weekday}) Put(out, static_cast<int16_t>(field));
  return out;
}

Platform::Bytes TnefWriter::Int32(int32_t value) { return ValueBytes(value); }

Platform::Bytes TnefWriter::RenderData() {
  // Attachment type 1 (file), position -1, width and height -1, flags 0.
  Platform::Bytes out;
  // 2 + 4 + 2 + 2 + 4 = 14 bytes.
  Put(out, int16_t{1});
  Put(out, int32_t{-1});
  Put(out, int16_t{-1});
  Put(out, int16_t{-1});
  Put(out, int32_t{0});
  return out;
}

}  // namespace TestSupport
