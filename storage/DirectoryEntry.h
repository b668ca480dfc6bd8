// File: storage/DirectoryEntry.h
//
// One 128-byte directory entry as read from the file: name, type, colour, the three tree links,
// class id, state bits, times, first sector and stream size. Entries are read on demand and never
// cached (CfbBinaryReader::ReadDirectoryEntry checks them); this record only holds and derives.
//
// The name: NameByteSpan is the first clamp(NameByteCount - 2, 0, 64) bytes of the name field;
// NameUnits are its UTF-16 units (an odd last byte dropped), used for ordering and lookup;
// NameString is its UTF-8 text, where an odd last byte and unpaired surrogates read as U+FFFD (such
// a name is listed but cannot be opened by that text, since the lookup compares the stored units).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "storage/EntryInfo.h"
#include "storage/Sector.h"
#include "storage/StorageType.h"

namespace Cfb {

class DirectoryEntry {
 public:
  static constexpr int32_t Length = 128;
  static constexpr int32_t NameFieldLength = 64;

  uint32_t EntryId = 0;
  std::array<uint8_t, NameFieldLength> NameBuffer{};
  uint16_t NameByteCount = 0;
  StorageType ObjectType = StorageType::Unallocated;
  NodeColor ColorFlag = NodeColor::Red;
  uint32_t LeftSibling = StreamId::NoStream;
  uint32_t RightSibling = StreamId::NoStream;
  uint32_t ChildRoot = StreamId::NoStream;
  Platform::Guid ClassId;
  uint32_t StateFlags = 0;
  Platform::DateTime CreatedUtc;
  Platform::DateTime ModifiedUtc;
  uint32_t FirstSector = SectorType::Free;
  int64_t StreamSize = 0;

  std::span<const uint8_t> NameByteSpan() const noexcept;
  std::u16string NameUnits() const;
  std::string NameString() const;

  // 0 for Storage and Root, 1 for Stream; FileFormatException "Invalid storage type: Unallocated."
  // for any other type.
  Cfb::EntryType EntryType() const;
  EntryInfo ToEntryInfo(std::string path) const;
  // The same entry without a stream: FirstSector Free and StreamSize 0, everything else kept. A
  // stream moving between the mini stream and the FAT builds its new chain on a clone.
  DirectoryEntry Clone() const;

  // "7: \"Name\"".
  std::string ToString() const;
  size_t Hash() const noexcept;
  friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

}  // namespace Cfb
