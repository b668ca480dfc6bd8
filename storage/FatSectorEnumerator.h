// File: storage/FatSectorEnumerator.h
//
// Finds FAT sector i: indexes below 109 come from the header's HeaderDifat, later ones from slot
// (i - 109) mod (SectorBytes / 4 - 1) of DIFAT sector (i - 109) / (SectorBytes / 4 - 1). An index at
// or beyond the header's FatSectorTotal is not found. The ids found are not tested here; a special
// id fails when its position is taken.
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
