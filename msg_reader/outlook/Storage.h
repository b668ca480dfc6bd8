// File: msg_reader/outlook/Storage.h
//
// Storage: the base of the Outlook message model. It wraps one storage of a .msg compound file,
// keeps that storage's streams and sub-storages by entry name, and answers MAPI property lookups by
// a four-digit upper-case hexadecimal id ("0037"): a variable-length value lives in its own stream
// "__substg1.0_" + id + type, a fixed-length one in a 16-byte entry of "__properties_version1.0"
// after a header of PropertyHeaderSize bytes (32 for a message, 24 for an embedded message, 8 for
// recipients and attachments). Named properties (0x8000 and up) are translated through
// NamedPropertyMappings once a message sets them.
//
// Construction is two-phase: a factory builds the most derived object, sets what its loading needs
// (PropertyHeaderSize) and then calls the virtual LoadStorage, so a derived class's override runs.
// Derived classes follow the same pattern with InitializeFromFile / InitializeFromStorage.
//
// The compound-file objects live until the reader that opened the file is disposed; after that every
// lookup raises ObjectDisposedException. A reader is used by one thread at a time.
//
// Example:
//   std::unique_ptr<Storage> message = Storage::Open("mail.msg");
//   std::optional<std::string> subject = message->GetMapiPropertyString("0037");
//   message->Dispose();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Encoding.h"
#include "platform/OrderedMap.h"
#include "pooled_streams/PooledMemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootStorage.h"
#include "storage/Storage.h"

namespace RivUroraz::Outlook {

class Storage {
 public:
  // Nested types, defined after the class (Message and Attachment by the message reader).
  class Recipient;
  class MapiTagMapper;
  class Message;
  class Attachment;
  struct Sender;
  struct SenderRepresenting;

  // A mapping states that two tags stand for each other: a named property's string name or its
  // numeric name (LeftTag) and the id the file uses (RightTag), or the key and the numeric name.
  struct MapiTagMapping {
    std::string LeftTag;
    std::string RightTag;
    bool IsStringName = false;
    friend bool operator==(const MapiTagMapping&, const MapiTagMapping&) = default;
  };

  // A property value: absent (monostate), text (UTF-8), bytes, 16- or 32-bit integer, double,
  // date-time (PT_APPTIME), date-time with offset (PT_SYSTIME), boolean, a sub-storage (a reference
  // into StorageEntries, valid while this reader lives), a list of texts or of 64-bit integers.
  using PropertyValue =
      std::variant<std::monostate, std::string, Platform::SharedBytes, int16_t, int32_t, double, Platform::DateTime,
                   Platform::DateTimeOffset, bool, std::reference_wrapper<const Cfb::Storage>, std::vector<std::string>,
                   std::vector<int64_t>>;

  using StreamMap = Platform::OrderedMap<std::string, std::shared_ptr<Cfb::CfbStream>>;
  using StorageMap = Platform::OrderedMap<std::string, std::shared_ptr<const Cfb::Storage>>;
  using EncodingPtr = std::shared_ptr<const Platform::Encoding>;

  static constexpr const char* PropertiesStreamName = "__properties_version1.0";
  static constexpr const char* SubStoragePrefix = "__substg1.0_";

  // Open: a reader over the root of a .msg file. Access 1 opens it for reading, shared with other
  // readers. Access 3 (read-write) opens it unshared through the compound file's transacted overlay:
  // its streams can be changed through Root() and the reader's own streams, and the changes are
  // read back while the file is open, but Dispose throws them away with the overlay's temporary
  // file, leaving the file as it was. Access 2 (write-only) raises the compound file's
  // ArgumentException ("access") before the file is touched. The compound file's errors pass on;
  // any other value opens nothing and gives an empty reader (Root() null). OpenAccess() reports the
  // value given.
  static std::unique_ptr<Storage> Open(const std::string& path, int openAccess = 1);
  // Open: a reader over the root of a file already opened (from a stream, say); the reader owns it
  // from now on and Dispose closes it. Null gives an empty reader.
  static std::unique_ptr<Storage> Open(std::shared_ptr<Cfb::RootStorage> root);
  // FromStorage: a reader over a storage of an open file (header size 32), sharing that file.
  static std::unique_ptr<Storage> FromStorage(std::shared_ptr<const Cfb::Storage> storage);

  virtual ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // ---- Entries ------------------------------------------------------------------------------

  // The storage's streams and sub-storages by exact entry name, in the compound file's enumeration
  // order.
  const StreamMap& StreamEntries() const noexcept { return streamEntries_; }
  const StorageMap& StorageEntries() const noexcept { return storageEntries_; }
  // The file's root, held by the reader that opened it (null otherwise and after Dispose).
  const std::shared_ptr<Cfb::RootStorage>& Root() const noexcept { return root_; }
  const std::shared_ptr<const Cfb::Storage>& CurrentStorage() const noexcept { return currentStorage_; }
  int32_t PropertyHeaderSize() const noexcept { return propertyHeaderSize_; }
  int OpenAccess() const noexcept { return openAccess_; }

  const std::optional<std::vector<MapiTagMapping>>& NamedPropertyMappings() const noexcept { return namedPropertyMappings_; }
  void SetNamedPropertyMappings(std::optional<std::vector<MapiTagMapping>> mappings) {
    namedPropertyMappings_ = std::move(mappings);
  }

  // ---- Streams ------------------------------------------------------------------------------

  // GetStreamBytes: a fresh copy of the named stream (null when there is no such stream). The buffer
  // is reserved once from the stream's length, never beyond the compound file's own length.
  Platform::SharedBytes GetStreamBytes(std::string_view streamName) const;
  // GetStream: a copy of the named stream in a pooled stream at position 0 (null when absent); the
  // caller disposes it.
  std::unique_ptr<PooledStreams::PooledMemoryStream> GetStream(std::string_view streamName) const;
  // GetStreamAsString: the stream decoded with the encoding, unless a byte-order mark at its start
  // names another (UTF-8, UTF-16LE/BE, UTF-32LE/BE; the mark is dropped). Invalid input is replaced,
  // never raised; every U+0000 is removed. Nothing when the stream is absent.
  std::optional<std::string> GetStreamAsString(std::string_view streamName, const EncodingPtr& encoding) const;

  // ---- Properties ---------------------------------------------------------------------------

  // GetMapiProperty: the id translated once through NamedPropertyMappings (a mapping whose LeftTag
  // is the id gives its RightTag, else one whose RightTag is it gives its LeftTag), then the stream
  // or storage lookup, then the property stream.
  PropertyValue GetMapiProperty(std::string_view propertyId) const;

  // GetMapiPropertyFromStreamOrStorage: the first stream name, then storage name, that starts with
  // "__substg1.0_" + id (exact) decides; its characters 16-19 are the type. By type: 0000 absent,
  // 000D the sub-storage, 001E 8-bit text (see DecodeString8), 001F text in UTF-16LE, 0102 bytes,
  // 1003 the signed 32-bit values (EndOfStreamException for a length that is not a multiple of 4),
  // 101E and 101F the texts of the "-" + index value streams in entry order (101E as 8-bit text).
  // FormatException for a name too short to hold the type or a type that is not hexadecimal;
  // KeyNotFoundException when a 000D entry is a stream; ApplicationException "MAPI property has an
  // unsupported type 'PT_CLSID' and can not be retrieved." for any other type.
  PropertyValue GetMapiPropertyFromStreamOrStorage(std::string_view propertyId) const;

  // GetMapiPropertyFromPropertyStream: the first whole 16-byte entry with this id (bytes 3 and 2 as
  // upper-case hexadecimal) whose type is 0002 (int16), 0003 (int32), 0005 (double), 0007 (OLE date:
  // ArgumentException out of range), 000B (bool) or 0040 (FILETIME as local time with its offset);
  // entries of other types, and an entry cut short by the end of the stream, are skipped.
  PropertyValue GetMapiPropertyFromPropertyStream(std::string_view propertyId) const;

  // Typed lookups: a value of exactly that type, else nothing (a PT_SHORT is no Int32, a PT_APPTIME
  // no date-time with offset).
  std::optional<std::string> GetMapiPropertyString(std::string_view propertyId) const;
  std::optional<int32_t> GetMapiPropertyInt32(std::string_view propertyId) const;
  std::optional<Platform::DateTimeOffset> GetMapiPropertyDateTimeOffset(std::string_view propertyId) const;
  std::optional<bool> GetMapiPropertyBool(std::string_view propertyId) const;
  Platform::SharedBytes GetMapiPropertyBytes(std::string_view propertyId) const;

  // InternetCodePage: the encoding of "3FDE", else UTF-8 (the platform's errors pass on).
  // MessageCodePage: the encoding of "3FFD", else InternetCodePage (also when the platform does not
  // support the "3FFD" page). Both are computed on first use and kept. A storage with a code-page
  // owner (the recipients, attachments and named-property table of a message) that carries neither
  // "3FFD" nor "3FDE" answers with its owner's two encodings. A code-page property (3FFD, 3FDE,
  // 3FF1) stored as 8-bit text is no number: it counts as absent, read without being decoded.
  EncodingPtr InternetCodePage() const;
  EncodingPtr MessageCodePage() const;
  // LocaleId: "3FF1" (the locale the message was written in), else its code-page owner's; none when
  // neither has one.
  std::optional<int32_t> LocaleId() const;

  // DecodeString8: the text of an 8-bit string value. A byte-order mark at the start names the
  // encoding (EF BB BF: UTF-8). Otherwise the bytes are decoded with MessageCodePage, strictly: a
  // stateful 7-bit page (ISO-2022 family, HZ) fails on any byte above 0x7F, other pages on a byte
  // they cannot map. When that fails and MessageCodePage did not come from "3FFD" (Outlook stores
  // 8-bit values in the ANSI code page of its client, whatever the page the message was sent in),
  // they are decoded strictly with the ANSI code page of LocaleId, else windows-1252. When that
  // fails too, or the page came from "3FFD", MessageCodePage decodes with its own fallback ("?" for
  // most pages, U+FFFD for the UTF pages and for one that would raise). Every U+0000 is removed.
  std::string DecodeString8(Platform::ByteSpan bytes) const;

  // Dispose: closes the file when this reader opened it; errors are swallowed; idempotent. Readers
  // over sub-storages hold no file and do nothing.
  void Dispose() noexcept;

 protected:
  Storage() = default;

  void SetPropertyHeaderSize(int32_t size) noexcept { propertyHeaderSize_ = size; }
  // Phase two of a path constructor: opens the file (see Open) and calls LoadStorage with its root.
  void InitializeFromFile(const std::string& path, int openAccess);
  // Phase two over a root opened by the caller: takes it over and calls LoadStorage with it.
  void InitializeFromRoot(std::shared_ptr<Cfb::RootStorage> root);
  // Phase two of a sub-storage constructor: calls LoadStorage with the storage.
  void InitializeFromStorage(std::shared_ptr<const Cfb::Storage> storage);
  // SetCodePageOwner: the storage whose code pages and locale this one takes when it carries none
  // (the message holding a recipient, attachment or named-property table). Set before loading; the
  // owner must outlive this storage.
  void SetCodePageOwner(const Storage* owner) noexcept { codePageOwner_ = owner; }

  // LoadStorage: does nothing for null; otherwise records the storage and opens every child in
  // enumeration order, storages into StorageEntries and streams into StreamEntries
  // (ArgumentException for a name seen twice).
  virtual void LoadStorage(const std::shared_ptr<const Cfb::Storage>& storage);

 private:
  class CodePageLookup;

  std::optional<std::string> FindSubStorageName(std::string_view propertyId) const;
  // The storage whose "3FFD" and "3FDE" decide this one's code pages: itself, unless it has an owner
  // and carries neither.
  const Storage& CodePageSource() const;
  // The strict reading of DecodeString8 when MessageCodePage did not come from "3FFD": the ANSI code
  // page of LocaleId, else windows-1252.
  EncodingPtr LocaleCodePage() const;

  StreamMap streamEntries_;
  StorageMap storageEntries_;
  std::shared_ptr<Cfb::RootStorage> root_;
  std::shared_ptr<const Cfb::Storage> currentStorage_;
  std::optional<std::vector<MapiTagMapping>> namedPropertyMappings_;
  mutable EncodingPtr internetCodePage_;
  mutable EncodingPtr messageCodePage_;
  mutable bool messageCodePageFromProperty_ = false;  // MessageCodePage came from "3FFD"
  mutable EncodingPtr localeCodePage_;
  mutable std::optional<std::optional<int32_t>> localeId_;
  mutable std::optional<bool> carriesCodePages_;
  const Storage* codePageOwner_ = nullptr;
  mutable int codePageLookups_ = 0;  // code-page lookups under way (see CodePageLookup)
  int32_t propertyHeaderSize_ = 32;
  int openAccess_ = 0;
  bool leaveStreamOpen_ = false;
};

// The settled sender of a message: Email is never absent (possibly ""); DisplayName is "" when there
// is none.
struct Storage::Sender {
  std::string Email;
  std::string DisplayName;
};

// The one the sender acted for; present only with a non-blank address. AddressType as stored.
struct Storage::SenderRepresenting {
  std::string Email;
  std::string DisplayName;
  std::optional<std::string> AddressType;
};

}  // namespace RivUroraz::Outlook
