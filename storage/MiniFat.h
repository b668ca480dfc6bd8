// File: storage/MiniFat.h
//
// The mini FAT: the links of the mini stream's 64-byte sectors, stored in a FAT chain that starts
// at the header's FirstMiniFatSectorId. Entries are read through a one-sector cache.
//
// A mini FAT sector cut by the end of the file keeps the links that were read; its missing slots
// read as EndOfChain, so a chain reaching them ends (and the stream reports its chain as too
// short) instead of following links left over from another sector.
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
  void Flush();
  MiniFatEnumerator GetEnumerator();

 private:
  RootContext& context_;
  FatChainEnumerator chain_;
  Platform::Bytes sectorData_;
  uint32_t slotsPerSector_;
  std::optional<uint32_t> cachedStep_;  // the step of the mini FAT chain held in sectorData_
  bool dirty_ = false;
};

// Walks the mini FAT entries from slot 0 (no range test: mini sectors live in the mini stream).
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
