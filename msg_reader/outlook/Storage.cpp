/*
 * Reads a message kept in a compound file. Each Storage wraps one CFB storage, opens all its child
 * streams and sub-storages by name when loaded, and answers MAPI property lookups from them. A
 * lookup by four-hex-digit id first looks for a named entry whose eight-character tag carries the
 * type, then scans the fixed 16-byte entries of the properties stream after propertyHeaderSize_
 * header bytes. 8-bit strings are decoded with code pages from the storage itself or, when it
 * carries none, from its owner chain, each cached on first use. root_ is set only when opening
 * from a file or a root, and Dispose closes only that.
 */
#include "msg_reader/outlook/Storage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "msg_reader/outlook/PropertyType.h"
#include "msg_reader/support/HexDigits.h"
#include "msg_reader/support/LittleEndian.h"
#include "msg_reader/support/StreamHelpers.h"
#include "platform/CultureInfo.h"
#include "platform/DecoderFallback.h"
#include "platform/Exception.h"
#include "platform/Guid.h"
#include "platform/MemoryAdvice.h"
#include "platform/Text.h"
#include "storage/RootContext.h"

namespace RivUroraz::Outlook {

namespace {

constexpr size_t kTagLength = 8;  // four digits of id, four of type

// Parses the type half of a tag into 32 bits and truncates it to 16; on failure the caller throws
// a FormatException.
bool ParseHexType(std::string_view text, uint16_t& type) {
  // Blanks around the digits are allowed, as a hexadecimal number parse allows them.
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.remove_suffix(1);
  uint32_t value;
  if (!Helpers::TryParseHexDigits(text, value)) return false;
  type = static_cast<uint16_t>(value);
  return true;
}

// Drops every NUL, not just a trailing one, so embedded NULs vanish too.
std::string RemoveNul(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

// The encoding itself, unless its decoder raises on bad input: then the same page replacing what it
// cannot read by U+FFFD.
Storage::EncodingPtr Replacing(const Storage::EncodingPtr& encoding) {
  static const auto replacement = std::make_shared<Platform::DecoderReplacementFallback>("\uFFFD");
  if (dynamic_cast<const Platform::DecoderExceptionFallback*>(encoding->DecoderFallback().get())) {
    return encoding->WithFallbacks(encoding->EncoderFallback(), replacement);
  }
  return encoding;
}

// Code pages that switch character sets by escape sequences and use only 7-bit bytes: a byte above
// 0x7F is no text of theirs, whatever a lenient decoder makes of it.
bool IsStateful7Bit(int codePage) {
  switch (codePage) {
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 52936:
      return true;
    default:
      return false;
  }
}

// The bytes decoded with the encoding, or nothing when it meets a byte it cannot read or map.
std::optional<std::string> DecodeStrictly(const Platform::Encoding& encoding, Platform::ByteSpan bytes) {
  // A failure here lets DecodeString8 move on to the next code page instead of accepting the text.
  if (IsStateful7Bit(encoding.CodePage()) &&
      std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte > 0x7F; })) {
    return std::nullopt;
  }
  // A copy of the encoding whose decoder raises, so an unreadable byte surfaces as
  // DecoderFallbackException rather than as a replacement.
  const auto strict = encoding.WithFallbacks(encoding.EncoderFallback(), Platform::DecoderFallback::ExceptionFallback());
  try {
    return strict->GetString(bytes);
  } catch (const Platform::DecoderFallbackException&) {
    return std::nullopt;
  }
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

std::unique_ptr<Storage> Storage::Open(const std::string& path, int openAccess) {
  std::unique_ptr<Storage> storage(new Storage());
  storage->InitializeFromFile(path, openAccess);
  return storage;
}

std::unique_ptr<Storage> Storage::Open(std::shared_ptr<Cfb::RootStorage> root) {
  std::unique_ptr<Storage> storage(new Storage());
  storage->InitializeFromRoot(std::move(root));
  return storage;
}

std::unique_ptr<Storage> Storage::FromStorage(std::shared_ptr<const Cfb::Storage> cfbStorage) {
  std::unique_ptr<Storage> storage(new Storage());
  storage->InitializeFromStorage(std::move(cfbStorage));
  return storage;
}

Storage::~Storage() { Dispose(); }

void Storage::InitializeFromFile(const std::string& path, int openAccess) {
  openAccess_ = openAccess;
  // Any other value leaves root_ empty, so LoadStorage returns at once and the storage has no
  // entries.
  if (openAccess == 1) {
    root_ = Cfb::RootStorage::OpenRead(path, Cfb::StorageModeFlags::None);
  } else if (openAccess == 2 || openAccess == 3) {
    // Through the transacted overlay: changes are seen through the open file and thrown away with
    // it, so the file itself is never written. Write-only access is refused before the file is
    // touched.
    root_ = Cfb::RootStorage::Open(path, Platform::FileMode::Open, static_cast<Platform::FileAccess>(openAccess),
                                   Cfb::StorageModeFlags::Transacted);
  }
  LoadStorage(root_);
}

void Storage::InitializeFromRoot(std::shared_ptr<Cfb::RootStorage> root) {
  // The root is used as given, and it is disposed with this storage unless leaveStreamOpen_ is
  // set.
  openAccess_ = 1;
  root_ = std::move(root);
  LoadStorage(root_);
}

// No root_ is kept, so disposing this storage closes nothing.
void Storage::InitializeFromStorage(std::shared_ptr<const Cfb::Storage> storage) { LoadStorage(storage); }

void Storage::LoadStorage(const std::shared_ptr<const Cfb::Storage>& storage) {
  if (!storage) return;
  currentStorage_ = storage;
  // Every child is opened now and kept by name, so later lookups never enumerate the CFB storage
  // again.
  for (const Cfb::EntryInfo& info : storage->EnumerateEntries()) {
    if (info.Type() == Cfb::EntryType::Storage) {
      storageEntries_.Add(info.Name(), storage->OpenStorage(info.Name()));
    } else {
      streamEntries_.Add(info.Name(), storage->OpenStream(info.Name()));
    }
  }
}

void Storage::Dispose() noexcept {
  if (!root_) return;
  if (!leaveStreamOpen_) {
    try {
      root_->Dispose();
    } catch (...) {
      // Closing errors are of no use to a reader that is done.
    }
  }
  // Released even when left open, so a second Dispose, such as the destructor's, returns at the
  // first check.
  root_.reset();
}

// ---- Streams ------------------------------------------------------------------------------------

Platform::SharedBytes Storage::GetStreamBytes(std::string_view streamName) const {
  const std::shared_ptr<Cfb::CfbStream>* found = streamEntries_.Find(streamName);
  if (!found) return nullptr;
  Cfb::CfbStream& stream = **found;
  // Rewound on every call, so each call returns the whole stream.
  stream.SetPosition(0);
  const int64_t fileLength = stream.Parent() ? stream.Parent()->Context().FileLength() : 0;
  // Capped by the file length and clamped at zero: a stream claiming 10 MB in a 1 MB file reserves
  // only 1 MB. Without a parent the reserve is 0, and the vector grows as bytes arrive.
  const int64_t reserve = std::max<int64_t>(0, std::min(stream.Length(), fileLength));
  // Reserved, not sized: sizing would write zeros over the whole buffer before the stream's bytes
  // are written over them. The bytes arrive through a small buffer that stays in the cache; a large
  // buffer asks for large pages, since first touching its memory is most of the cost of filling it.
  auto bytes = std::make_shared<Platform::Bytes>();
  bytes->reserve(static_cast<size_t>(reserve));
  Platform::MemoryAdvice::PreferLargePages(bytes->data(), bytes->capacity());
  std::array<uint8_t, 65536> chunk;
  for (;;) {
    const int32_t read = stream.Read(std::span<uint8_t>(chunk));
    // A read of zero or less ends the loop, so the result ends where the stream's data ends,
    // whatever the reserve was.
    if (read <= 0) break;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + read);
  }
  return bytes;
}

std::unique_ptr<PooledStreams::PooledMemoryStream> Storage::GetStream(std::string_view streamName) const {
  const std::shared_ptr<Cfb::CfbStream>* found = streamEntries_.Find(streamName);
  if (!found) return nullptr;
  Cfb::CfbStream& source = **found;
  // The copy is sized to the source length and handed back rewound; a missing stream gives null.
  auto copy = std::make_unique<PooledStreams::PooledMemoryStream>(
      Helpers::StreamHelpers::Manager(), Platform::Guid::NewGuid(), std::string(Helpers::StreamHelpers::StreamTag),
      source.Length());
  source.SetPosition(0);
  source.CopyTo(*copy);
  copy->SetPosition(0);
  return copy;
}

std::optional<std::string> Storage::GetStreamAsString(std::string_view streamName, const EncodingPtr& encoding) const {
  if (!encoding) throw Platform::ArgumentNullException("encoding");
  const Platform::SharedBytes bytes = GetStreamBytes(streamName);
  if (!bytes) return std::nullopt;
  Platform::ByteSpan content(*bytes);
  EncodingPtr decoding = encoding;
  // A byte-order mark overrides the given encoding and is cut off, so a UTF-8 stream with a mark
  // decodes as UTF-8 even when Unicode() was asked for.
  if (const auto mark = Platform::Encoding::DetectPreamble(content)) {
    decoding = mark->encoding;
    content = content.subspan(mark->length);
  }
  // NULs are stripped after decoding, which also removes a terminating U+0000 stored with the
  // text.
  return RemoveNul(Replacing(decoding)->GetString(content));
}

// ---- Properties ---------------------------------------------------------------------------------

std::optional<std::string> Storage::FindSubStorageName(std::string_view propertyId) const {
  // Streams are searched before sub-storages, and the first name with the prefix wins.
  const std::string prefix = std::string(SubStoragePrefix) + std::string(propertyId);
  for (const auto& [name, stream] : streamEntries_) {
    if (name.starts_with(prefix)) return name;
  }
  for (const auto& [name, storage] : storageEntries_) {
    if (name.starts_with(prefix)) return name;
  }
  return std::nullopt;
}

Storage::PropertyValue Storage::GetMapiProperty(std::string_view propertyId) const {
  std::string id(propertyId);
  // A mapping works both ways: an id equal to a LeftTag is read as its RightTag, otherwise one
  // equal to a RightTag is read as its LeftTag; an id in neither is used unchanged.
  if (namedPropertyMappings_) {
    const auto& mappings = *namedPropertyMappings_;
    auto left = std::find_if(mappings.begin(), mappings.end(), [&](const MapiTagMapping& m) { return m.LeftTag == id; });
    if (left != mappings.end()) {
      id = left->RightTag;
    } else {
      auto right = std::find_if(mappings.begin(), mappings.end(), [&](const MapiTagMapping& m) { return m.RightTag == id; });
      if (right != mappings.end()) id = right->LeftTag;
    }
  }
  PropertyValue value = GetMapiPropertyFromStreamOrStorage(id);
  // A named entry wins over the properties stream, which is scanned only when the named entry
  // gives nothing.
  if (!std::holds_alternative<std::monostate>(value)) return value;
  return GetMapiPropertyFromPropertyStream(id);
}

Storage::PropertyValue Storage::GetMapiPropertyFromStreamOrStorage(std::string_view propertyId) const {
  const std::optional<std::string> found = FindSubStorageName(propertyId);
  if (!found) return std::monostate{};
  const size_t prefixLength = std::strlen(SubStoragePrefix);
  // The full eight-character tag must follow the prefix; for example, id 3001 with type 001F is
  // 3001001F.
  if (found->size() < prefixLength + kTagLength) {
    throw Platform::FormatException("The entry name '" + *found + "' is too short to hold a property type.");
  }
  const std::string tag = found->substr(prefixLength, kTagLength);
  uint16_t type = 0;
  if (!ParseHexType(std::string_view(tag).substr(4), type)) {
    throw Platform::FormatException("The property type of entry '" + *found + "' is not hexadecimal.");
  }
  // Rebuilt from prefix and tag, so a found name with a suffix such as "-0", a value of a
  // multi-valued property, leads to the base entry.
  const std::string entryName = std::string(SubStoragePrefix) + tag;

  switch (type) {
    case 0x0000:
      return std::monostate{};
    case 0x000D: {
      const std::shared_ptr<const Cfb::Storage>* storage = storageEntries_.Find(entryName);
      // Reached when a type-000D tag names a stream rather than a storage.
      if (!storage) throw Platform::KeyNotFoundException("The given key '" + entryName + "' was not present in the dictionary.");
      return std::cref(**storage);
    }
    case 0x001E: {
      const Platform::SharedBytes bytes = GetStreamBytes(entryName);
      if (!bytes) return std::monostate{};
      return DecodeString8(*bytes);
    }
    case 0x001F: {
      std::optional<std::string> text = GetStreamAsString(entryName, Platform::Encoding::Unicode());
      if (!text) return std::monostate{};
      return std::move(*text);
    }
    case 0x0102: {
      Platform::SharedBytes bytes = GetStreamBytes(entryName);
      if (!bytes) return std::monostate{};
      return bytes;
    }
    case 0x1003: {
      const Platform::SharedBytes bytes = GetStreamBytes(entryName);
      if (!bytes) return std::monostate{};
      // A length not divisible by 4 throws; 12 bytes give 3 values, each a 4-byte little-endian
      // int32 widened to int64.
      if (bytes->size() % 4 != 0) throw Platform::EndOfStreamException();
      std::vector<int64_t> values;
      values.reserve(bytes->size() / 4);
      for (size_t i = 0; i < bytes->size(); i += 4) values.push_back(Helpers::LoadLittleEndian<int32_t>(bytes->data() + i));
      return values;
    }
    case 0x101E:
    case 0x101F: {
      // Values live in entries named entryName plus '-' and a suffix. They are gathered in the
      // order the stream map yields them, and a decoding that gives nothing is skipped.
      const std::string valuePrefix = entryName + "-";
      std::vector<std::string> values;
      auto collect = [&](const std::string& name, bool isStream) {
        if (!name.starts_with(valuePrefix)) return;
        if (!isStream) return;  // a storage holds no text; it reads as nothing, as an absent stream does
        if (type == 0x101E) {
          if (const Platform::SharedBytes bytes = GetStreamBytes(name)) values.push_back(DecodeString8(*bytes));
        } else if (std::optional<std::string> text = GetStreamAsString(name, Platform::Encoding::Unicode())) {
          values.push_back(std::move(*text));
        }
      };
      for (const auto& [name, stream] : streamEntries_) collect(name, true);
      for (const auto& [name, storage] : storageEntries_) collect(name, false);
      return values;
    }
    default:
      // Any other type, for example a named entry of type 0003, is an error rather than an absent
      // value.
      throw Platform::ApplicationException("MAPI property has an unsupported type '" + PropertyTypeName(type) +
                                           "' and can not be retrieved.");
  }
}

Storage::PropertyValue Storage::GetMapiPropertyFromPropertyStream(std::string_view propertyId) const {
  const Platform::SharedBytes bytes = GetStreamBytes(PropertiesStreamName);
  // A negative header size turns the table scan off.
  if (!bytes || propertyHeaderSize_ < 0) return std::monostate{};
  const Platform::Bytes& data = *bytes;
  for (size_t i = static_cast<size_t>(propertyHeaderSize_); i + 16 <= data.size(); i += 16) {
    // The id is bytes 3 and 2 as hex, so 0x02 and 0x30 at offsets 2 and 3 give 3002. The type is
    // bytes 0 and 1, and the value starts at offset 8; a trailing piece shorter than 16 bytes is
    // never read.
    const std::string id = Platform::ToHex(data[i + 3], 2) + Platform::ToHex(data[i + 2], 2);
    if (id != propertyId) continue;
    const uint16_t type = Helpers::LoadLittleEndian<uint16_t>(data.data() + i);
    const uint8_t* value = data.data() + i + 8;
    switch (type) {
      case 0x0002:
        return Helpers::LoadLittleEndian<int16_t>(value);
      case 0x0003:
        return Helpers::LoadLittleEndian<int32_t>(value);
      case 0x0005:
        return Helpers::LoadLittleEndian<double>(value);
      case 0x0007:
        return Platform::DateTime::FromOADate(Helpers::LoadLittleEndian<double>(value));
      case 0x000B:
        return value[0] != 0;
      case 0x0040:
        return Platform::DateTimeOffset::FromFileTime(Helpers::LoadLittleEndian<int64_t>(value));
      default:
        // Because the scan goes on, a later entry with the same id and a readable type can still
        // be returned.
        break;  // another type: the scan goes on
    }
  }
  return std::monostate{};
}

std::optional<std::string> Storage::GetMapiPropertyString(std::string_view propertyId) const {
  PropertyValue value = GetMapiProperty(propertyId);
  // Only a single string counts; a multi-valued or binary value reads as nothing.
  if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
  return std::nullopt;
}

std::optional<int32_t> Storage::GetMapiPropertyInt32(std::string_view propertyId) const {
  const PropertyValue value = GetMapiProperty(propertyId);
  // A value held as any other alternative reads as nothing; it is not converted.
  if (const auto* number = std::get_if<int32_t>(&value)) return *number;
  return std::nullopt;
}

std::optional<Platform::DateTimeOffset> Storage::GetMapiPropertyDateTimeOffset(std::string_view propertyId) const {
  const PropertyValue value = GetMapiProperty(propertyId);
  // A 0007 entry yields a DateTime, not a DateTimeOffset, and so reads as nothing here.
  if (const auto* date = std::get_if<Platform::DateTimeOffset>(&value)) return *date;
  return std::nullopt;
}

std::optional<bool> Storage::GetMapiPropertyBool(std::string_view propertyId) const {
  const PropertyValue value = GetMapiProperty(propertyId);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  return std::nullopt;
}

Platform::SharedBytes Storage::GetMapiPropertyBytes(std::string_view propertyId) const {
  PropertyValue value = GetMapiProperty(propertyId);
  if (auto* bytes = std::get_if<Platform::SharedBytes>(&value)) return std::move(*bytes);
  return nullptr;
}

// While a storage looks up its code pages and locale, an 8-bit value it meets (a code-page property
// stored as text) is not decoded: that would need the very code pages being looked up, and a text is
// no number anyway.
class Storage::CodePageLookup {
 public:
  // A counter, so the guard holds as long as any lookup on this storage is alive.
  explicit CodePageLookup(const Storage& storage) : storage_(storage) { ++storage_.codePageLookups_; }
  ~CodePageLookup() { --storage_.codePageLookups_; }
  CodePageLookup(const CodePageLookup&) = delete;
  CodePageLookup& operator=(const CodePageLookup&) = delete;

  // Only integers are wanted, so the empty string that DecodeString8 gives meanwhile never stands
  // in for a code page.
  std::optional<int32_t> Int32(std::string_view propertyId) const { return storage_.GetMapiPropertyInt32(propertyId); }

 private:
  const Storage& storage_;
};

const Storage& Storage::CodePageSource() const {
  // Without an owner, a storage uses its own code pages whether or not it has any.
  if (!codePageOwner_) return *this;
  if (!carriesCodePages_) {
    const CodePageLookup lookup(*this);
    // Cached once: the storage carries code pages when 3FFD or 3FDE is stored as a 32-bit integer.
    carriesCodePages_ = lookup.Int32("3FFD") || lookup.Int32("3FDE");
  }
  // Otherwise the search climbs the owner chain to the first storage that carries code pages or
  // has no owner.
  return *carriesCodePages_ ? *this : codePageOwner_->CodePageSource();
}

Storage::EncodingPtr Storage::InternetCodePage() const {
  // Answered by the code-page source, so a recipient without code pages reports its message's.
  if (const Storage& source = CodePageSource(); &source != this) return source.InternetCodePage();
  if (!internetCodePage_) {
    const std::optional<int32_t> codePage = CodePageLookup(*this).Int32("3FDE");
    // An absent 3FDE means UTF-8, and the cache means the property is read at most once.
    internetCodePage_ = codePage ? Platform::Encoding::GetEncoding(*codePage) : Platform::Encoding::UTF8();
  }
  return internetCodePage_;
}

Storage::EncodingPtr Storage::MessageCodePage() const {
  if (const Storage& source = CodePageSource(); &source != this) return source.MessageCodePage();
  if (!messageCodePage_) {
    const std::optional<int32_t> codePage = CodePageLookup(*this).Int32("3FFD");
    if (codePage) {
      try {
        messageCodePage_ = Platform::Encoding::GetEncoding(*codePage);
        // Marks the page as stated by 3FFD itself, which makes DecodeString8 skip the locale page.
        messageCodePageFromProperty_ = true;
      } catch (const Platform::NotSupportedException&) {
        // A 3FFD the platform cannot supply falls back to the internet code page, and the flag
        // stays false.
        messageCodePage_ = InternetCodePage();
      }
    } else {
      messageCodePage_ = InternetCodePage();
    }
  }
  return messageCodePage_;
}

std::optional<int32_t> Storage::LocaleId() const {
  // The outer optional marks the lookup done and the inner one whether an id was found, so an
  // absent id is cached too.
  if (!localeId_) {
    std::optional<int32_t> id = CodePageLookup(*this).Int32("3FF1");
    // Unlike the code pages, the locale goes to the owner whenever this storage has no 3FF1,
    // without consulting CodePageSource.
    if (!id && codePageOwner_) id = codePageOwner_->LocaleId();
    localeId_ = id;
  }
  return *localeId_;
}

Storage::EncodingPtr Storage::LocaleCodePage() const {
  if (!localeCodePage_) {
    if (const std::optional<int32_t> locale = LocaleId()) {
      // The locale's ANSI page is used only when the platform can supply it; otherwise 1252, and
      // Latin-1 when even that is unavailable.
      if (const std::optional<int> codePage = Platform::AnsiCodePageFromLcid(static_cast<uint32_t>(*locale))) {
        localeCodePage_ = Platform::Encoding::TryGetEncoding(*codePage);
      }
    }
    if (!localeCodePage_) localeCodePage_ = Platform::Encoding::TryGetEncoding(1252);
    if (!localeCodePage_) localeCodePage_ = Platform::Encoding::Latin1();  // no code-page provider registered
  }
  return localeCodePage_;
}

std::string Storage::DecodeString8(Platform::ByteSpan bytes) const {
  // While a code-page lookup runs on this storage, every 8-bit value reads as empty.
  if (codePageLookups_ != 0) return std::string();  // see CodePageLookup
  if (const auto mark = Platform::Encoding::DetectPreamble(bytes)) {
    return RemoveNul(Replacing(mark->encoding)->GetString(bytes.subspan(mark->length)));
  }
  const EncodingPtr encoding = MessageCodePage();
  if (std::optional<std::string> text = DecodeStrictly(*encoding, bytes)) return RemoveNul(std::move(*text));
  // The locale page is tried only when 3FFD did not state the message page, so bytes that fail the
  // UTF-8 default get a second strict attempt.
  if (!CodePageSource().messageCodePageFromProperty_) {
    if (std::optional<std::string> text = DecodeStrictly(*LocaleCodePage(), bytes)) return RemoveNul(std::move(*text));
  }
  // Last resort: the message page again, with an exception fallback swapped for U+FFFD
  // replacement.
  return RemoveNul(Replacing(encoding)->GetString(bytes));
}

}  // namespace RivUroraz::Outlook
