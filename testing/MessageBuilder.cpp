/*
 * Builds compound-file message images for tests. MsgStorageBuilder gathers, for each storage,
 * fixed-size property entries, value streams and child builders. WriteInto writes its property
 * stream, its streams and its children recursively into a CompoundFileWriter node.
 * NamedPropertyBuilder encodes GUID, entry and string streams, each of which raw bytes can
 * replace. MessageBuilder holds the root storage and an optional NamedPropertyBuilder and joins
 * them in MakeWriter, which Build and WriteFile use.
 */
#include "testing/MessageBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/Text.h"

namespace TestSupport {

// Little-endian, low byte first: AppendUInt16 with 0x1234 adds 34 12. The 32-bit and 64-bit forms
// work the same way.
void AppendUInt16(Platform::Bytes& out, uint16_t value) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void AppendUInt32(Platform::Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void AppendUInt64(Platform::Bytes& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

namespace {

std::string ValueStreamName(uint16_t id, uint16_t type) { return MsgNames::Substg(id, type); }

// Gives "-" followed by the index in hex over 8 places, for example -00000001 for index 1.
std::string IndexSuffix(size_t index) {
  return "-" + Platform::ToHex(index, 8);
}

// Appends width zero bytes; SetMultiString passes 2 to add a UTF-16 terminator.
Platform::Bytes WithTerminator(Platform::Bytes bytes, size_t width) {
  bytes.insert(bytes.end(), width, 0);
  return bytes;
}

}  // namespace

// ---- MsgStorageBuilder ---------------------------------------------------------------------------

MsgStorageBuilder::MsgStorageBuilder(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {
  // Sets the zero-filled header that leads the property stream. A Plain storage gets none, so
  // PropertyStream gives no stream for it.
  switch (kind) {
    case Kind::Message:
    case Kind::NamedProperties: headerSize_ = 32; break;
    case Kind::EmbeddedMessage: headerSize_ = 24; break;
    case Kind::Recipient:
    case Kind::Attachment: headerSize_ = 8; break;
    case Kind::Plain: headerSize_ = std::nullopt; break;
  }
}

// If the name is already present, only its content is replaced: no second entry is listed and the
// first listed value stays. A new name is appended and, while listing is on, gets an entry with
// flags 0x06 and listedValue.
void MsgStorageBuilder::SetValueStream(const std::string& name, uint16_t id, uint16_t type, Platform::Bytes bytes,
                                       uint64_t listedValue) {
  for (Stream& stream : streams_) {
    if (stream.name == name) {
      stream.content = std::move(bytes);
      return;
    }
  }
  streams_.push_back(Stream{name, std::move(bytes)});
  if (listValueStreams_) entries_.push_back(Entry{id, type, 0x06, listedValue});
}

MsgStorageBuilder& MsgStorageBuilder::SetString(uint16_t id, std::string_view text) {
  Platform::Bytes bytes = Utf16Bytes(text);
  // The listed size counts a 2-byte terminator that the stream does not hold: two characters give
  // 4 bytes, listed as 6.
  const uint64_t size = bytes.size() + 2;
  SetValueStream(ValueStreamName(id, PropType::Unicode), id, PropType::Unicode, std::move(bytes), size);
  return *this;
}

MsgStorageBuilder& MsgStorageBuilder::SetString8(uint16_t id, Platform::Bytes bytes) {
  // Likewise a 1-byte terminator is counted: 3 bytes are listed as 4.
  const uint64_t size = bytes.size() + 1;
  SetValueStream(ValueStreamName(id, PropType::String8), id, PropType::String8, std::move(bytes), size);
  return *this;
}

MsgStorageBuilder& MsgStorageBuilder::SetBinary(uint16_t id, Platform::Bytes bytes) {
  return SetStream(id, PropType::Binary, std::move(bytes));
}

MsgStorageBuilder& MsgStorageBuilder::SetStream(uint16_t id, uint16_t type, Platform::Bytes bytes) {
  const uint64_t size = bytes.size();
  SetValueStream(ValueStreamName(id, type), id, type, std::move(bytes), size);
  return *this;
}

// The base stream holds one 4-byte length per value, or 8 bytes for MvBinary with the second word
// zero. Each value goes into its own stream named base plus its index suffix. Two binary values
// give a 16-byte base stream, listed as 16. Index streams are appended, never replaced.
MsgStorageBuilder& MsgStorageBuilder::SetMultiValue(uint16_t id, uint16_t type, const std::vector<Platform::Bytes>& values) {
  Platform::Bytes lengths;
  for (const Platform::Bytes& value : values) {
    AppendUInt32(lengths, static_cast<uint32_t>(value.size()));
    if (type == PropType::MvBinary) AppendUInt32(lengths, 0);
  }
  const std::string base = ValueStreamName(id, type);
  const uint64_t size = lengths.size();
  SetValueStream(base, id, type, std::move(lengths), size);
  for (size_t i = 0; i < values.size(); ++i) AddRawStream(base + IndexSuffix(i), values[i]);
  return *this;
}

MsgStorageBuilder& MsgStorageBuilder::SetMultiString(uint16_t id, const std::vector<std::string>& values) {
  std::vector<Platform::Bytes> encoded;
  for (const std::string& value : values) encoded.push_back(WithTerminator(Utf16Bytes(value), 2));
  return SetMultiValue(id, PropType::MvUnicode, encoded);
}

// Packs all values into one stream, 4 bytes each, with no per-value streams.
MsgStorageBuilder& MsgStorageBuilder::SetMultiInt32(uint16_t id, const std::vector<int32_t>& values) {
  Platform::Bytes bytes;
  for (int32_t value : values) AppendUInt32(bytes, static_cast<uint32_t>(value));
  return SetStream(id, PropType::MvLong, std::move(bytes));
}

// Appends a new entry on each call; an existing entry for the same id is not replaced.
MsgStorageBuilder& MsgStorageBuilder::SetFixed(uint16_t id, uint16_t type, uint64_t value, uint32_t flags) {
  entries_.push_back(Entry{id, type, flags, value});
  return *this;
}

// The value is zero-extended from 16 bits: -1 is stored as 0xFFFF, not as 64 set bits. SetInt32
// likewise stores -1 as 0xFFFFFFFF.
MsgStorageBuilder& MsgStorageBuilder::SetInt16(uint16_t id, int16_t value) {
  return SetFixed(id, PropType::Short, static_cast<uint16_t>(value));
}
MsgStorageBuilder& MsgStorageBuilder::SetInt32(uint16_t id, int32_t value) {
  return SetFixed(id, PropType::Long, static_cast<uint32_t>(value));
}
MsgStorageBuilder& MsgStorageBuilder::SetInt64(uint16_t id, int64_t value) {
  return SetFixed(id, PropType::LongLong, static_cast<uint64_t>(value));
}
MsgStorageBuilder& MsgStorageBuilder::SetBool(uint16_t id, bool value) { return SetFixed(id, PropType::Boolean, value ? 1 : 0); }
MsgStorageBuilder& MsgStorageBuilder::SetDouble(uint16_t id, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return SetFixed(id, PropType::Double, bits);
}
MsgStorageBuilder& MsgStorageBuilder::SetAppTime(uint16_t id, double oleAutomationDate) {
  uint64_t bits;
  std::memcpy(&bits, &oleAutomationDate, sizeof bits);
  return SetFixed(id, PropType::AppTime, bits);
}
MsgStorageBuilder& MsgStorageBuilder::SetFileTime(uint16_t id, int64_t fileTime) {
  return SetFixed(id, PropType::SysTime, static_cast<uint64_t>(fileTime));
}

// Affects only streams and object storages added later; entries already made stay as they are.
MsgStorageBuilder& MsgStorageBuilder::SetListValueStreams(bool list) {
  listValueStreams_ = list;
  return *this;
}

MsgStorageBuilder& MsgStorageBuilder::AddChild(Kind kind, std::string name) {
  children_.push_back(MsgStorageBuilder(kind, std::move(name)));
  return children_.back();
}

// The counter names the storage, starting at index 0, and is also written into the property
// header.
MsgStorageBuilder& MsgStorageBuilder::AddRecipient() { return AddChild(Kind::Recipient, MsgNames::Recipient(recipients_++)); }

MsgStorageBuilder& MsgStorageBuilder::AddAttachment() { return AddChild(Kind::Attachment, MsgNames::Attachment(attachments_++)); }

// When listing is on, the object entry is recorded before the child is made, with the value
// 0xFFFFFFFF.
MsgStorageBuilder& MsgStorageBuilder::AddEmbeddedMessage() {
  if (listValueStreams_) entries_.push_back(Entry{0x3701, PropType::Object, 0x06, 0xFFFFFFFF});
  return AddChild(Kind::EmbeddedMessage, ValueStreamName(0x3701, PropType::Object));
}

MsgStorageBuilder& MsgStorageBuilder::AddObjectStorage(uint16_t id) {
  if (listValueStreams_) entries_.push_back(Entry{id, PropType::Object, 0x06, 0xFFFFFFFF});
  return AddChild(Kind::Plain, ValueStreamName(id, PropType::Object));
}

MsgStorageBuilder& MsgStorageBuilder::AddRawStream(std::string name, Platform::Bytes content) {
  streams_.push_back(Stream{std::move(name), std::move(content)});
  return *this;
}

MsgStorageBuilder& MsgStorageBuilder::AddRawStorage(std::string name) { return AddChild(Kind::Plain, std::move(name)); }

// nullopt drops the property stream; a negative size gives an empty header.
MsgStorageBuilder& MsgStorageBuilder::SetPropertyHeaderSize(std::optional<int32_t> size) {
  headerSize_ = size;
  return *this;
}

MsgStorageBuilder& MsgStorageBuilder::AppendPropertyStreamBytes(const Platform::Bytes& bytes) {
  tail_.insert(tail_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::optional<Platform::Bytes> MsgStorageBuilder::PropertyStream() const {
  if (!headerSize_) return std::nullopt;
  // Header bytes start as zero. When the header is at least 24 bytes, the values below go at
  // offsets 8, 12, 16 and 20, so an 8-byte header carries none. Each entry then adds 16 bytes:
  // type, id, flags, value. A header of 8 with two entries and no tail gives 40 bytes.
  Platform::Bytes bytes(static_cast<size_t>(std::max(0, *headerSize_)), 0);
  if (bytes.size() >= 24) {
    // Next recipient id, next attachment id, recipient count, attachment count.
    auto put = [&](size_t offset, uint32_t value) {
      for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(8, recipients_);
    put(12, attachments_);
    put(16, recipients_);
    put(20, attachments_);
  }
  for (const Entry& entry : entries_) {
    AppendUInt16(bytes, entry.type);
    AppendUInt16(bytes, entry.id);
    AppendUInt32(bytes, entry.flags);
    AppendUInt64(bytes, entry.value);
  }
  bytes.insert(bytes.end(), tail_.begin(), tail_.end());
  return bytes;
}

// Write order is the property stream, then streams in insertion order, then children, each into
// its own storage.
void MsgStorageBuilder::WriteInto(CompoundFileWriter::Node& node) const {
  if (std::optional<Platform::Bytes> properties = PropertyStream()) node.AddStream(MsgNames::Properties, std::move(*properties));
  for (const Stream& stream : streams_) node.AddStream(stream.name, stream.content);
  for (const MsgStorageBuilder& child : children_) child.WriteInto(node.AddStorage(child.name_));
}

// ---- NamedPropertyBuilder ------------------------------------------------------------------------

uint16_t NamedPropertyBuilder::AddGuid(const Platform::Guid& guid) {
  guids_.push_back(guid);
  // The first GUID gets 3 and the second gets 4.
  return static_cast<uint16_t>(guids_.size() + 2);
}

uint16_t NamedPropertyBuilder::AddNumeric(uint32_t numericName, uint16_t guidIndex) {
  entries_.push_back(Named{numericName, guidIndex, false});
  // Entry ids start at 0x8000 and follow insertion order across both numeric and string names.
  return static_cast<uint16_t>(0x8000 + entries_.size() - 1);
}

// Records the offset of a 4-byte byte length followed by the UTF-16 text, padded with zeros to a
// multiple of 4. For example, "abc" takes 4 + 6 = 10 bytes, padded to 12, so the next string
// starts 12 bytes later.
uint16_t NamedPropertyBuilder::AddString(std::string_view name, uint16_t guidIndex) {
  const uint32_t offset = static_cast<uint32_t>(strings_.size());
  const Platform::Bytes text = Utf16Bytes(name);
  AppendUInt32(strings_, static_cast<uint32_t>(text.size()));
  strings_.insert(strings_.end(), text.begin(), text.end());
  while (strings_.size() % 4 != 0) strings_.push_back(0);
  entries_.push_back(Named{offset, guidIndex, true});
  return static_cast<uint16_t>(0x8000 + entries_.size() - 1);
}

NamedPropertyBuilder& NamedPropertyBuilder::SetEntryStream(Platform::Bytes bytes) {
  entryOverride_ = std::move(bytes);
  return *this;
}
NamedPropertyBuilder& NamedPropertyBuilder::SetStringStream(std::optional<Platform::Bytes> bytes) {
  stringOverride_ = std::move(bytes);
  return *this;
}
NamedPropertyBuilder& NamedPropertyBuilder::SetGuidStream(Platform::Bytes bytes) {
  guidOverride_ = std::move(bytes);
  return *this;
}

Platform::Bytes NamedPropertyBuilder::EntryStream() const {
  if (entryOverride_) return *entryOverride_;
  Platform::Bytes bytes;
  for (size_t i = 0; i < entries_.size(); ++i) {
    AppendUInt32(bytes, entries_[i].nameOrOffset);
    // The entry index goes in the high 16 bits and the guid index is shifted left by one, with the
    // low bit set for a string name. Entry 1, a string with guid index 3, gives 0x00010007.
    const uint32_t indexAndKind =
        (static_cast<uint32_t>(i) << 16) | (static_cast<uint32_t>(entries_[i].guidIndex) << 1) | (entries_[i].isString ? 1 : 0);
    AppendUInt32(bytes, indexAndKind);
  }
  return bytes;
}

std::optional<Platform::Bytes> NamedPropertyBuilder::StringStream() const {
  if (stringOverride_) return *stringOverride_;
  return strings_;
}

Platform::Bytes NamedPropertyBuilder::GuidStream() const {
  if (guidOverride_) return *guidOverride_;
  Platform::Bytes bytes;
  for (const Platform::Guid& guid : guids_) {
    const auto raw = guid.ToByteArray();
    bytes.insert(bytes.end(), raw.begin(), raw.end());
  }
  return bytes;
}

// ---- MessageBuilder ------------------------------------------------------------------------------

MessageBuilder::MessageBuilder(int majorVersion)
    : majorVersion_(majorVersion), root_(MsgStorageBuilder::Kind::Message, "Root Entry") {}

NamedPropertyBuilder& MessageBuilder::NamedProperties() {
  // Created on first use; only then does MakeWriter add the named-property storage.
  if (!named_) named_.emplace();
  return *named_;
}

MessageBuilder& MessageBuilder::SetTransportHeaders(std::string_view text) {
  root_.SetString(0x007D, text);
  return *this;
}

CompoundFileWriter MessageBuilder::MakeWriter() const {
  CompoundFileWriter writer(majorVersion_);
  root_.WriteInto(writer.Root());
  // The named storage gets a 32-byte zero property stream and binary streams 0x0002, 0x0003 and
  // 0x0004. The 0x0004 stream is left out when StringStream gives no value.
  if (named_) {
    CompoundFileWriter::Node& node = writer.Root().AddStorage(MsgNames::NameId);
    node.AddStream(MsgNames::Properties, Platform::Bytes(32, 0));
    node.AddStream(MsgNames::Substg(0x0002, PropType::Binary), named_->GuidStream());
    node.AddStream(MsgNames::Substg(0x0003, PropType::Binary), named_->EntryStream());
    if (std::optional<Platform::Bytes> strings = named_->StringStream()) {
      node.AddStream(MsgNames::Substg(0x0004, PropType::Binary), std::move(*strings));
    }
  }
  return writer;
}

CompoundFileImage MessageBuilder::Build() const { return MakeWriter().Build(); }

void MessageBuilder::WriteFile(const std::string& path) const {
  const Platform::Bytes bytes = Bytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after writing, so a failed open and a failed write both raise runtime_error.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace TestSupport
