// File: storage/DifatSectorEnumerator.h
//
// Walks the chain of DIFAT sectors that lists the FAT sectors beyond the header's first 109. Each
// DIFAT sector holds SectorBytes / 4 - 1 FAT sector ids and, in its last 4 bytes, the id of the next
// DIFAT sector; only EndOfChain ends the chain, and no position at or beyond the header's
// DifatSectorTotal is ever reached.
//
// The ids walked so far are remembered (4 bytes per DIFAT sector), so moving back to an earlier
// position costs no I/O: a crafted chain that links a sector to itself cannot make every FAT
// lookup re-walk it.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/Sector.h"

namespace Cfb {

class RootContext;

class DifatSectorEnumerator {
 public:
  explicit DifatSectorEnumerator(RootContext& context);

  // The next DIFAT sector; false at the end of the chain. Reads the sector's link to the next one.
  bool MoveNext();
  // Moves to chain position `index`; false when it is not below DifatSectorTotal or the chain ends
  // before it.
  bool MoveTo(uint32_t index);
  void Reset();
  // Appends DIFAT sector `id` (all slots Free, link EndOfChain) to the chain: the header's
  // DifatStartSectorId for the first one, else the link of the last one (FileFormatException "The
  // DIFAT sector count is invalid." when the chain is shorter than DifatSectorTotal). The file grows
  // to hold it and DifatSectorTotal counts it; marking it in the FAT is the caller's part. The
  // enumerator then stands on it.
  void Add(uint32_t id);

  // The current DIFAT sector (InvalidOperationException before MoveNext or after the end).
  const Sector& Current() const;
  // The current position in the chain, -1 for none.
  int64_t DifatIndex() const noexcept { return index_; }

 private:
  RootContext& context_;
  bool atStart_ = true;
  bool ended_ = false;
  int64_t index_ = -1;
  Sector current_;
  std::vector<uint32_t> walked_;  // walked_[k]: the id of DIFAT sector k
  uint32_t frontierNext_ = SectorType::EndOfChain;  // the link stored in walked_.back()
};

}  // namespace Cfb
