// File: testing/MessageBuilder.h
//
// The .msg fixture builder: writes Outlook message files through CompoundFileWriter, for the reader
// and conversion tests. A message is a tree of MsgStorageBuilder nodes (the root message,
// recipients, attachments, embedded messages, OLE object storages, plain storages), each with its
// value streams ("__substg1.0_" + id + type) and its property stream ("__properties_version1.0": a
// header of 32, 24 or 8 bytes by kind, then one 16-byte entry per fixed value, in the order set).
// The named-property storage is made by NamedPropertyBuilder. Output is deterministic: the same
// calls give the same bytes.
//
// Raw escape hatches build damaged files: any entry name and bytes, property-stream bytes that are
// not whole entries, any header size, duplicate ids, named-property tables of any content.
//
// Example:
//   TestSupport::MessageBuilder builder;
//   builder.Root().SetString(0x0037, "Subject").SetInt32(0x3FDE, 1252);
//   auto& recipient = builder.Root().AddRecipient();
//   recipient.SetString(0x3003, "ada@example.org").SetInt32(0x0C15, 1);
//   uint16_t id = builder.NamedProperties().AddString("Keywords");     // 0x8000
//   builder.Root().SetString(id, "value");
//   TestSupport::CompoundFileImage image = builder.Build();
//   auto root = Cfb::RootStorage::Open(image.OpenStream());
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Guid.h"
#include "testing/CompoundFileWriter.h"

namespace TestSupport {

// MAPI property types the builder names.
namespace PropType {
inline constexpr uint16_t Short = 0x0002, Long = 0x0003, Double = 0x0005, AppTime = 0x0007, Boolean = 0x000B,
                          Object = 0x000D, LongLong = 0x0014, String8 = 0x001E, Unicode = 0x001F, SysTime = 0x0040,
                          Clsid = 0x0048, Binary = 0x0102, MvLong = 0x1003, MvString8 = 0x101E, MvUnicode = 0x101F,
                          MvBinary = 0x1102;
}  // namespace PropType

class MsgStorageBuilder {
 public:
  // What a storage is; it fixes the property stream's header size (32, 24, 8, 8, 32, none).
  enum class Kind { Message, EmbeddedMessage, Recipient, Attachment, NamedProperties, Plain };

  Kind StorageKind() const noexcept { return kind_; }
  const std::string& Name() const noexcept { return name_; }

  // ---- Value streams ("__substg1.0_" + id + type; setting one again replaces it) ----
  MsgStorageBuilder& SetString(uint16_t id, std::string_view text);           // PT_UNICODE, UTF-16LE
  MsgStorageBuilder& SetString8(uint16_t id, Platform::Bytes bytes);          // PT_STRING8, bytes as given
  MsgStorageBuilder& SetBinary(uint16_t id, Platform::Bytes bytes);           // PT_BINARY
  MsgStorageBuilder& SetStream(uint16_t id, uint16_t type, Platform::Bytes bytes);  // any type
  // Multi-valued: the base stream (a 4-byte length per value, 8 bytes for PT_MV_BINARY) and one
  // stream per value, suffixed "-00000000", "-00000001", ...
  MsgStorageBuilder& SetMultiValue(uint16_t id, uint16_t type, const std::vector<Platform::Bytes>& values);
  // PT_MV_UNICODE values, each written UTF-16LE with its 0 terminator, as Outlook does.
  MsgStorageBuilder& SetMultiString(uint16_t id, const std::vector<std::string>& values);
  // PT_MV_LONG values in one stream.
  MsgStorageBuilder& SetMultiInt32(uint16_t id, const std::vector<int32_t>& values);

  // ---- Property-stream entries (type, id, flags, 8 value bytes little-endian) ----
  MsgStorageBuilder& SetFixed(uint16_t id, uint16_t type, uint64_t value, uint32_t flags = 0x06);
  MsgStorageBuilder& SetInt16(uint16_t id, int16_t value);
  MsgStorageBuilder& SetInt32(uint16_t id, int32_t value);
  MsgStorageBuilder& SetInt64(uint16_t id, int64_t value);
  MsgStorageBuilder& SetBool(uint16_t id, bool value);
  MsgStorageBuilder& SetDouble(uint16_t id, double value);
  MsgStorageBuilder& SetAppTime(uint16_t id, double oleAutomationDate);
  MsgStorageBuilder& SetFileTime(uint16_t id, int64_t fileTime);
  // Whether value streams also get an entry (with their size) in the property stream, as Outlook
  // writes them (default true).
  MsgStorageBuilder& SetListValueStreams(bool list);

  // ---- Sub-storages (references stay valid while the builder lives) ----
  MsgStorageBuilder& AddRecipient();   // "__recip_version1.0_#0000000N", header 8
  MsgStorageBuilder& AddAttachment();  // "__attach_version1.0_#0000000N", header 8
  // An attached message: "__substg1.0_3701000D" with a 24-byte header (the caller sets 3705 to 5).
  MsgStorageBuilder& AddEmbeddedMessage();
  // An OLE object storage "__substg1.0_" + id + "000D" without property stream (add "CONTENTS" or
  // "OlePres000" with AddRawStream).
  MsgStorageBuilder& AddObjectStorage(uint16_t id = 0x3701);

  // ---- Raw escape hatches ----
  MsgStorageBuilder& AddRawStream(std::string name, Platform::Bytes content);
  MsgStorageBuilder& AddRawStorage(std::string name);  // a Plain storage
  // The property stream's header size (by kind unless set); std::nullopt writes no property stream.
  MsgStorageBuilder& SetPropertyHeaderSize(std::optional<int32_t> size);
  // Bytes written after the entries (for lengths that are not multiples of 16).
  MsgStorageBuilder& AppendPropertyStreamBytes(const Platform::Bytes& bytes);

  // The property stream as it will be written (nothing for a storage without one).
  std::optional<Platform::Bytes> PropertyStream() const;

 private:
  friend class MessageBuilder;
  struct Stream {
    std::string name;
    Platform::Bytes content;
  };
  struct Entry {
    uint16_t id;
    uint16_t type;
    uint32_t flags;
    uint64_t value;
  };

  MsgStorageBuilder(Kind kind, std::string name);
  MsgStorageBuilder& AddChild(Kind kind, std::string name);
  void SetValueStream(const std::string& name, uint16_t id, uint16_t type, Platform::Bytes bytes, uint64_t listedValue);
  void WriteInto(CompoundFileWriter::Node& node) const;

  Kind kind_;
  std::string name_;
  std::optional<int32_t> headerSize_;
  bool listValueStreams_ = true;
  std::vector<Stream> streams_;
  std::vector<Entry> entries_;
  Platform::Bytes tail_;
  std::deque<MsgStorageBuilder> children_;
  uint32_t recipients_ = 0;
  uint32_t attachments_ = 0;
};

// The named-property storage "__nameid_version1.0": GUID stream "__substg1.0_00020102", entry stream
// "__substg1.0_00030102" (8 bytes per named property, in id order from 0x8000) and string stream
// "__substg1.0_00040102" (a 32-bit byte length, the UTF-16LE name, padding to 4 bytes).
class NamedPropertyBuilder {
 public:
  // Property sets: 1 is PS_MAPI, 2 PS_PUBLIC_STRINGS, 3 and up the GUIDs added here.
  uint16_t AddGuid(const Platform::Guid& guid);
  // AddNumeric / AddString: a named property; returns its id (0x8000 + index).
  uint16_t AddNumeric(uint32_t numericName, uint16_t guidIndex = 2);
  uint16_t AddString(std::string_view name, uint16_t guidIndex = 2);

  // Raw overrides of the three streams (the string stream may be left out entirely).
  NamedPropertyBuilder& SetEntryStream(Platform::Bytes bytes);
  NamedPropertyBuilder& SetStringStream(std::optional<Platform::Bytes> bytes);
  NamedPropertyBuilder& SetGuidStream(Platform::Bytes bytes);

  Platform::Bytes EntryStream() const;
  std::optional<Platform::Bytes> StringStream() const;
  Platform::Bytes GuidStream() const;

 private:
  struct Named {
    uint32_t nameOrOffset;
    uint16_t guidIndex;
    bool isString;
  };
  std::vector<Named> entries_;
  std::vector<Platform::Guid> guids_;
  Platform::Bytes strings_;
  std::optional<Platform::Bytes> entryOverride_;
  std::optional<std::optional<Platform::Bytes>> stringOverride_;
  std::optional<Platform::Bytes> guidOverride_;
};

class MessageBuilder {
 public:
  // majorVersion 3 or 4 (the compound file's).
  explicit MessageBuilder(int majorVersion = 3);

  MsgStorageBuilder& Root() noexcept { return root_; }
  // The named-property storage, written once it is asked for.
  NamedPropertyBuilder& NamedProperties();
  // The transport headers ("007D", PT_UNICODE) of the root message.
  MessageBuilder& SetTransportHeaders(std::string_view text);

  // The compound-file writer with the whole tree (for placement or version options).
  CompoundFileWriter MakeWriter() const;
  CompoundFileImage Build() const;
  Platform::Bytes Bytes() const { return Build().bytes; }
  // Writes the file (std::runtime_error when it cannot).
  void WriteFile(const std::string& path) const;

 private:
  int majorVersion_;
  MsgStorageBuilder root_;
  std::optional<NamedPropertyBuilder> named_;
};

// Little-endian helpers for hand-made streams.
void AppendUInt16(Platform::Bytes& out, uint16_t value);
void AppendUInt32(Platform::Bytes& out, uint32_t value);
void AppendUInt64(Platform::Bytes& out, uint64_t value);

}  // namespace TestSupport
