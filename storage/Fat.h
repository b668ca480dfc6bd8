// File: storage/Fat.h
//
// The file allocation table: entry k holds the id of the sector after sector k in its chain, or a
// special value (SectorType). Fat reads and changes entries through a one-sector cache, written
// back when another sector is cached or on Flush; FatEnumerator walks the entries in slot order,
// testing each link against the file's sector count.
//
// Allocation (Add) searches forward from a hint for a free entry, never handing out the range-lock
// sector of a version 4 file; when the FAT has no free entry left it grows by a FAT sector at the
// end of the file (and a DIFAT sector when the DIFAT is full, FatSectorEnumerator::Add).
//
// Example:
//   uint32_t next = context.FatTable()[sectorId];  // FileFormatException when the FAT ends first
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "storage/FatSectorEnumerator.h"
#include "storage/Sector.h"

namespace Cfb {

class RootContext;

// One FAT (or mini FAT) entry: the slot and the link stored there.
struct FatEntry {
  uint32_t Slot = SectorType::Free;
  uint32_t Link = SectorType::Free;

  // "#5: 6".
  std::string ToString() const { return "#" + std::to_string(Slot) + ": " + std::to_string(Link); }
  friend bool operator==(const FatEntry&, const FatEntry&) = default;
};

class FatEnumerator;

class Fat {
 public:
  explicit Fat(RootContext& context);

  // The link of sector `id`: ArgumentOutOfRangeException for an id above MaxRegSect,
  // FileFormatException "FAT index not found: <id>." when the FAT does not reach that far.
  uint32_t operator[](uint32_t id);
  // The same, but false (and value Free) when the FAT does not reach that far. A FAT sector cut by
  // the end of the file raises EndOfStreamException and leaves the cache empty.
  bool TryGetValue(uint32_t id, uint32_t& value);
  // Stores `value` in entry `id`: false when the FAT does not reach that far.
  bool TrySetValue(uint32_t id, uint32_t value);
  // The same; FileFormatException "FAT index not found: <id>." when the FAT does not reach that far.
  void SetValue(uint32_t id, uint32_t value);
  // Writes the cached sector back when it was changed.
  void Flush();
  FatEnumerator GetEnumerator();

  // A free sector after `hint` (moving `cursor` there), marked EndOfChain; the file grows to hold
  // it. An entry past the end of the file counts as free whatever it holds. ArgumentOutOfRangeException for a hint above MaxRegSect; IOException for a version 3 file
  // that would pass 2 GB.
  uint32_t Add(FatEnumerator& cursor, uint32_t hint);
  // The sector of the highest used entry (entries walked up to the end of the file, links
  // range-tested); its number is 0xFFFFFFFF when no entry is used.
  Sector GetLastUsedSector();
  // Used: the link is not Free; in a version 4 file the range-lock slot never counts.
  bool IsUsed(const FatEntry& entry) const noexcept;

 private:
  RootContext& context_;
  // The cache holding the sector of entry `id` (false when the FAT does not reach it).
  bool LoadSector(uint32_t id);
  // Moves the cursor to the next free entry that may be handed out.
  bool MoveToNextAvailable(FatEnumerator& cursor);

  FatSectorEnumerator fatSectors_;
  Platform::Bytes sectorData_;
  std::optional<uint32_t> cachedSector_;  // the FAT sector held in sectorData_
  bool dirty_ = false;
};

// Walks the FAT entries from slot 0. A regular link not below the file's sector count raises
// FileFormatException "FAT entry #<slot> for sector <link> is beyond the end of the stream.".
// MoveTo reads the entry anew unless the enumerator already stands on it.
class FatEnumerator {
 public:
  FatEnumerator(RootContext& context, Fat& fat);

  bool MoveNext();
  // Moves to slot `id`; false when the FAT does not reach it.
  bool MoveTo(uint32_t id);
  // Moves forward to the next entry whose link is Free; false at the end of the table.
  bool MoveNextFreeEntry();
  void Reset();
  // InvalidOperationException before a successful move.
  FatEntry Current() const;

 private:
  RootContext& context_;
  Fat& fat_;
  bool atStart_ = true;
  uint32_t slot_ = SectorType::Free;
  uint32_t link_ = SectorType::Free;
};

}  // namespace Cfb
