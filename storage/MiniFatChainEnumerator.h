// File: storage/MiniFatChainEnumerator.h
//
// Walks a small stream's chain of 64-byte mini sectors through the mini FAT. It differs from
// FatChainEnumerator in its start (a chain starting at EndOfChain or Free is empty), its end (a
// walker whose Current is EndOfChain or Free has ended), its bound (at most MaxRegSect steps: "Mini
// FAT chain length is greater than the maximum.") and its loop message ("Mini FAT chain contains a
// loop."). Like FatChainEnumerator it remembers the ids walked, so moving back costs no lookup.
//
// Writing: Extend takes free mini sectors through the mini FAT (MiniFat::Add, which grows the mini
// FAT and the mini stream when needed); Shrink cuts the chain and frees the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/MiniFat.h"
#include "storage/Sector.h"

namespace Cfb {

class RootContext;

class MiniFatChainEnumerator {
 public:
  static constexpr uint32_t NoStep = 0xFFFFFFFF;

  MiniFatChainEnumerator(RootContext& context, uint32_t startSector);

  bool MoveNext();
  bool MoveTo(uint32_t step);
  void Reset();
  int64_t GetLength();

  // As FatChainEnumerator::Extend and Shrink, over the mini FAT.
  uint32_t Extend(int64_t count);
  uint32_t Shrink(int64_t count);

  uint32_t ChainStart() const noexcept { return chainStart_; }
  uint32_t Step() const noexcept { return step_; }
  // InvalidOperationException before a successful move.
  uint32_t Current() const;
  MiniSector CurrentSector() const;

  std::string ToString() const;

 private:
  bool Ended() const noexcept { return current_ == SectorType::EndOfChain || current_ == SectorType::Free; }
  MiniFatEnumerator& FreeCursor();
  int64_t WalkAll();

  RootContext& context_;
  uint32_t chainStart_;
  std::optional<MiniFatEnumerator> freeCursor_;
  bool atStart_ = true;
  uint32_t step_ = NoStep;
  uint32_t current_ = NoStep;
  int64_t knownLength_ = -1;

  std::vector<uint32_t> walked_;
  bool frontierEnded_ = false;
  uint32_t savedSector_ = NoStep;
  int64_t saveInterval_ = 1;
  int64_t stepsSinceSave_ = 1;
};

}  // namespace Cfb
