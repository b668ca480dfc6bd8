// File: storage/FatChainEnumerator.h
//
// Walks a chain of sectors through the FAT: a stream's data, the directory, the mini FAT or the
// mini stream. Step is the 0-based position of Current in the chain (-1, all ones, for none).
//
// Bounds and loops: a chain has at most SectorCount sectors ("FAT chain index is greater than the
// sector count."), and Brent's cycle test (a sector saved at steps 1, 3, 7, 15, ...) ends a looping
// chain with "FAT chain contains a loop.". After the sector-count error the walker is ended; after a
// loop error it stays where it was.
//
// The walker remembers the ids it has walked (4 bytes per sector, never more than the chain), so a
// move back to an earlier step is one lookup; moving forward past the furthest step walked so far
// continues the walk exactly where it stopped, so every error arises at the same step as in a walk
// from the start.
//
// Writing: Extend and ExtendFrom take free sectors through the FAT (searching forward from the
// chain's last sector) and link them on; Shrink cuts the chain and frees the rest. The walker's
// memory of the chain follows every change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/Fat.h"
#include "storage/Sector.h"

namespace Cfb {

class RootContext;

class FatChainEnumerator {
 public:
  static constexpr uint32_t NoStep = 0xFFFFFFFF;

  FatChainEnumerator(RootContext& context, uint32_t startSector);

  bool MoveNext();
  // Moves to step `step`; false when the chain is shorter.
  bool MoveTo(uint32_t step);
  void Reset();
  // The number of sectors in the chain (counted once, then remembered).
  int64_t GetLength();

  // Grows the chain to `count` sectors and returns its first sector. ArgumentException ("The chain
  // is already longer than required.", "requiredChainLength") when it has that many already.
  uint32_t Extend(int64_t count);
  // Appends one sector (searching from `hint`, or starting the chain) and returns its id.
  uint32_t ExtendFrom(uint32_t hint);
  // Cuts the chain to `count` sectors, freeing the others, and returns its first sector (Free for
  // an empty chain). ArgumentException ("The chain is already shorter than required.",
  // "requiredChainLength") when it has no more than that.
  uint32_t Shrink(int64_t count);

  uint32_t ChainStart() const noexcept { return chainStart_; }
  uint32_t Step() const noexcept { return step_; }
  // The current sector id (InvalidOperationException before a successful move or after the end).
  uint32_t Current() const;
  Sector CurrentSector() const;

  // "Index: 3 Current: 17".
  std::string ToString() const;

 private:
  FatEnumerator& FreeCursor();
  // Remembers the whole chain as walked_ (GetLength walks it) and returns its length.
  int64_t WalkAll();

  RootContext& context_;
  uint32_t chainStart_;
  std::optional<FatEnumerator> freeCursor_;
  bool atStart_ = true;
  uint32_t step_ = NoStep;
  uint32_t current_ = NoStep;
  int64_t knownLength_ = -1;

  // The walk's frontier: walked_ holds the ids of steps 0 .. walked_.size() - 1; frontierEnded_ is
  // set once the chain's end was met after the last of them. The loop test's state belongs to it.
  std::vector<uint32_t> walked_;
  bool frontierEnded_ = false;
  uint32_t savedSector_ = NoStep;
  int64_t saveInterval_ = 1;
  int64_t stepsSinceSave_ = 1;
};

}  // namespace Cfb
