// File: storage/FatSectorEnumerator.h
//
// Finds FAT sector i: indexes below 109 come from the header's HeaderDifat, later ones from slot
// (i - 109) mod (SectorBytes / 4 - 1) of DIFAT sector (i - 109) / (SectorBytes / 4 - 1). An index at
// or beyond the header's FatSectorTotal is not found. The ids found are not tested here; a special
// id fails when its position is taken.
//
// Add appends a FAT sector at the end of the file (and, when the DIFAT is full, a DIFAT sector right
// after it), records it in the header or the DIFAT and marks both in the FAT.
#pragma once

#include <cstdint>

#include "storage/DifatSectorEnumerator.h"
#include "storage/Sector.h"

namespace Cfb {

class RootContext;

class FatSectorEnumerator {
 public:
  explicit FatSectorEnumerator(RootContext& context);

  // Moves to FAT sector `index`; false when there is none. ArgumentOutOfRangeException for an index
  // above MaxRegSect.
  bool MoveTo(uint32_t index);
  // Moves to FatIndex + 1 (to 0 after a start).
  bool MoveNext();
  void Reset();
  // Adds FAT sector number FatSectorTotal, all entries Free, and returns its sector id. The new
  // sector must lie inside the FAT it completes (FileFormatException "The FAT does not reach the
  // end of the file." otherwise, before anything changes).
  uint32_t Add();

  // The current FAT sector (InvalidOperationException before a successful move).
  const Sector& Current() const;
  // The current FAT sector index, -1 for none.
  int64_t FatIndex() const noexcept { return fatIndex_; }

 private:
  RootContext& context_;
  bool atStart_ = true;
  int64_t fatIndex_ = -1;
  Sector current_;
  DifatSectorEnumerator difat_;
};

}  // namespace Cfb
