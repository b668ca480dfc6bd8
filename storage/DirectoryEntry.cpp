/*
 * Derives the name in three forms, the entry kind, an EntryInfo, a stream-less clone, and a hash
 * from the raw fields of a directory entry. Each of these is computed on every call.
 */
#include "storage/DirectoryEntry.h"

#include <algorithm>
#include <functional>

#include "platform/Text.h"
#include "storage/FileFormatException.h"

namespace Cfb {

std::span<const uint8_t> DirectoryEntry::NameByteSpan() const noexcept {
  // NameByteCount includes the 2-byte terminator: a count of 10 gives 8 bytes, a count of 0 or 1
  // gives 0, and 0xFFFF is clamped to 64.
  const int32_t count = std::clamp(static_cast<int32_t>(NameByteCount) - 2, 0, NameFieldLength);
  return std::span<const uint8_t>(NameBuffer.data(), static_cast<size_t>(count));
}

std::u16string DirectoryEntry::NameUnits() const {
  std::span<const uint8_t> bytes = NameByteSpan();
  // Halving drops an odd last byte; 3 bytes give one unit.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // Each unit is stored little-endian, low byte first.
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return units;
}

std::string DirectoryEntry::NameString() const {
  std::string text = Platform::ToUtf8(NameUnits());
  // The odd byte dropped from the units is shown as one U+FFFD, so a byte count of 3 reads as that
  // character alone.
  if (NameByteSpan().size() % 2 != 0) {
    Platform::AppendUtf8(text, Platform::ReplacementCharacter);
  }
  return text;
}

EntryType DirectoryEntry::EntryType() const {
  switch (ObjectType) {
    case StorageType::Storage:
    case StorageType::Root:
      return Cfb::EntryType::Storage;
    case StorageType::Stream:
      return Cfb::EntryType::Stream;
    default:
      throw FileFormatException("Invalid storage type: " + Cfb::ToString(ObjectType) + ".");
  }
}

EntryInfo DirectoryEntry::ToEntryInfo(std::string path) const {
  return EntryInfo(EntryType(), std::move(path), NameString(), StreamSize, ClassId, CreatedUtc, ModifiedUtc);
}

DirectoryEntry DirectoryEntry::Clone() const {
  DirectoryEntry clone = *this;
  clone.FirstSector = SectorType::Free;
  clone.StreamSize = 0;
  return clone;
}

std::string DirectoryEntry::ToString() const { return std::to_string(EntryId) + ": \"" + NameString() + "\""; }

size_t DirectoryEntry::Hash() const noexcept {
  // The hash covers all 64 name bytes, including those past NameByteCount, along with EntryId and
  // the count.
  size_t hash = std::hash<uint64_t>{}(EntryId) * 31 + NameByteCount;
  for (uint8_t b : NameBuffer) {
    hash = hash * 1000003u ^ b;
  }
  return hash;
}

}  // namespace Cfb
