// File: storage/MiniFat.h
//
// The mini FAT: the links of the mini stream's 64-byte sectors, stored in a FAT chain that starts
// at the header's FirstMiniFatSectorId. Entries are read through a one-sector cache.
//
// A mini FAT sector cut by the end of the file keeps the links that were read; its missing slots
// read as EndOfChain, so a chain reaching them ends (and the stream reports its chain as too
// short) instead of following links left over from another sector.
//
// Allocation (Add) searches forward from a hint; when the mini FAT is full it grows by one sector
// (all entries Free) and the search starts over from its first entry. The mini stream grows to
// hold every mini sector handed out.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Bytes.h"
#include "storage/Fat.h"
#include "storage/FatChainEnumerator.h"

namespace Cfb {

class RootContext;
class MiniFatEnumerator;

class MiniFat {
 public:
  explicit MiniFat(RootContext& context);

  // The link of mini sector `id`: ArgumentOutOfRangeException for an id above MaxRegSect,
  // FileFormatException "Mini FAT index not found: <id>." when the mini FAT does not reach it.
  uint32_t operator[](uint32_t id);
  bool TryGetValue(uint32_t id, uint32_t& value);
  bool TrySetValue(uint32_t id, uint32_t value);
  // FileFormatException "Mini FAT index not found: <id>." when the mini FAT does not reach `id`.
  void SetValue(uint32_t id, uint32_t value);
  // Writes the cached sector back when it was changed.
  void Flush();
  MiniFatEnumerator GetEnumerator();

  // A free mini sector after `hint` (moving `cursor` there), marked EndOfChain.
  uint32_t Add(MiniFatEnumerator& cursor, uint32_t hint);

 private:
  // The cache holding the mini FAT sector of entry `id` (false when the mini FAT does not reach it).
  bool LoadSector(uint32_t id);

  RootContext& context_;
  FatChainEnumerator chain_;
  Platform::Bytes sectorData_;
  uint32_t slotsPerSector_;
  std::optional<uint32_t> cachedStep_;  // the step of the mini FAT chain held in sectorData_
  bool dirty_ = false;
};

// Walks the mini FAT entries from slot 0 (no range test: mini sectors live in the mini stream).
// MoveTo ends the start state, so MoveNextFreeEntry after MoveTo(hint) searches from hint + 1.
class MiniFatEnumerator {
 public:
  explicit MiniFatEnumerator(MiniFat& miniFat);

  bool MoveNext();
  bool MoveTo(uint32_t id);
  bool MoveNextFreeEntry();
  void Reset();
  FatEntry Current() const;

 private:
  MiniFat& miniFat_;
  bool atStart_ = true;
  uint32_t slot_ = SectorType::Free;
  uint32_t link_ = SectorType::Free;
};

}  // namespace Cfb
