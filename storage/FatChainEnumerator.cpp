/*
 * Walks a FAT chain one link at a time and remembers every id it has passed in walked_, so moves
 * back and moves within the walked part are lookups with no FAT read. MoveNext reads a new link
 * only at the frontier, where it applies the sector-count bound and the saved-sector loop test.
 * MoveTo resumes from the frontier instead of from the chain's start. Extend, ExtendFrom and
 * Shrink first make walked_ hold the whole chain through WalkAll, then change links through
 * Fat::Add and SetValue while keeping walked_, knownLength_ and frontierEnded_ in step, and end
 * with Reset.
 */
#include "storage/FatChainEnumerator.h"

#include "platform/Exception.h"
#include "storage/Fat.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"

namespace Cfb {

FatChainEnumerator::FatChainEnumerator(RootContext& context, uint32_t startSector)
    : context_(context), chainStart_(startSector) {}

bool FatChainEnumerator::MoveNext() {
  // Any start at or above EndOfChain, Free included, is an empty chain. walked_ is seeded only
  // once, so after a Reset the ids and the loop-test state already gathered are kept.
  if (atStart_) {
    if (chainStart_ >= SectorType::EndOfChain) {
      step_ = current_ = NoStep;
      return false;
    }
    atStart_ = false;
    step_ = 0;
    current_ = chainStart_;
    if (walked_.empty()) {
      walked_.push_back(chainStart_);
      savedSector_ = NoStep;
    }
    return true;
  }
  if (step_ == NoStep) {
    return false;
  }
  const size_t nextStep = static_cast<size_t>(step_) + 1;
  // A step already walked is a lookup and reads no FAT entry.
  if (nextStep < walked_.size()) {
    step_ = static_cast<uint32_t>(nextStep);
    current_ = walked_[nextStep];
    return true;
  }
  // At the frontier: continue the walk.
  if (frontierEnded_) {
    step_ = current_ = NoStep;
    return false;
  }
  // A link the FAT does not reach throws from the Fat before anything here changes. A link past
  // the end of the file is not tested at this point.
  const uint32_t next = context_.FatTable()[current_];
  if (next == SectorType::EndOfChain) {
    frontierEnded_ = true;
    // The chain's length is the number of ids walked: ten ids give 10.
    knownLength_ = static_cast<int64_t>(walked_.size());
    step_ = current_ = NoStep;
    return false;
  }
  // Step + 1 must stay below the sector count; steps above MaxRegSect cannot be told from NoStep,
  // and no file small enough to be read here has that many sectors.
  if (static_cast<int64_t>(nextStep) >= context_.SectorCount() || nextStep > SectorType::MaxRegSect) {
    step_ = current_ = NoStep;
    throw FileFormatException("FAT chain index is greater than the sector count.");
  }
  // The test comes before any state changes, so after a loop error the walker stays on the step it
  // was on.
  if (savedSector_ != NoStep && next == savedSector_) {
    throw FileFormatException("FAT chain contains a loop.");
  }
  // The saves fall at steps 1, 3, 7, 15, …, each gap twice the one before. A loop of length L is
  // found once a gap is at least L.
  if (stepsSinceSave_ == saveInterval_) {
    stepsSinceSave_ = 0;
    saveInterval_ *= 2;
    savedSector_ = next;
  }
  walked_.push_back(next);
  step_ = static_cast<uint32_t>(nextStep);
  current_ = next;
  ++stepsSinceSave_;
  return true;
}

bool FatChainEnumerator::MoveTo(uint32_t step) {
  if (step < walked_.size()) {
    atStart_ = false;
    step_ = step;
    current_ = walked_[step];
    return true;
  }
  // With nothing walked, Reset lets the loop's atStart_ condition make the first MoveNext.
  if (walked_.empty()) {
    Reset();
  } else if (frontierEnded_) {
    atStart_ = false;
    step_ = current_ = NoStep;
    return false;
  } else {
    atStart_ = false;
    step_ = static_cast<uint32_t>(walked_.size() - 1);
    current_ = walked_.back();
  }
  while (atStart_ || step_ < step) {
    if (!MoveNext()) {
      return false;
    }
  }
  return true;
}

void FatChainEnumerator::Reset() {
  atStart_ = true;
  step_ = current_ = NoStep;
}

// Counting walks from the start and leaves the walker ended (Step is NoStep). After that the
// remembered length is returned.
int64_t FatChainEnumerator::GetLength() {
  if (knownLength_ < 0) {
    Reset();
    int64_t count = 0;
    while (MoveNext()) {
      ++count;
    }
    knownLength_ = count;
  }
  return knownLength_;
}

FatEnumerator& FatChainEnumerator::FreeCursor() {
  if (!freeCursor_) {
    freeCursor_.emplace(context_, context_.FatTable());
  }
  return *freeCursor_;
}

int64_t FatChainEnumerator::WalkAll() {
  // If walked_ does not hold as many ids as the length, everything is forgotten and the chain is
  // walked again from its first sector.
  const int64_t length = GetLength();
  if (static_cast<int64_t>(walked_.size()) != length) {
    // GetLength counted from a remembered length; walk once more so every id is known.
    knownLength_ = -1;
    walked_.clear();
    frontierEnded_ = false;
    saveInterval_ = stepsSinceSave_ = 1;
    return GetLength();
  }
  return length;
}

uint32_t FatChainEnumerator::Extend(int64_t count) {
  // walked_ must hold the whole chain so that walked_.back() is its real last sector.
  int64_t length = WalkAll();
  if (length >= count) {
    throw Platform::ArgumentException("The chain is already longer than required.", "requiredChainLength");
  }
  Fat& fat = context_.FatTable();
  FatEnumerator& cursor = FreeCursor();
  // An empty chain gets its first sector by a search from 0, and that sector becomes chainStart_.
  if (length == 0) {
    chainStart_ = fat.Add(cursor, 0);
    walked_.assign(1, chainStart_);
    frontierEnded_ = true;
    knownLength_ = length = 1;
  }
  uint32_t last = walked_.back();
  while (length < count) {
    // Add marks each new sector EndOfChain, and SetValue then links the old last sector to it. For
    // example, a length of 3 and a count of 5 mean two Add calls.
    const uint32_t next = fat.Add(cursor, last);
    fat.SetValue(last, next);
    walked_.push_back(next);
    knownLength_ = ++length;
    last = next;
  }
  // walked_ keeps the grown chain, so later moves within it are lookups.
  Reset();
  return chainStart_;
}

uint32_t FatChainEnumerator::ExtendFrom(uint32_t hint) {
  Fat& fat = context_.FatTable();
  FatEnumerator& cursor = FreeCursor();
  // A start at or above EndOfChain counts as empty without walking.
  const int64_t length = chainStart_ >= SectorType::EndOfChain ? 0 : WalkAll();
  const uint32_t added = fat.Add(cursor, hint);
  if (length == 0) {
    chainStart_ = added;
    walked_.assign(1, added);
  } else {
    fat.SetValue(walked_.back(), added);
    walked_.push_back(added);
  }
  // The added sector is marked EndOfChain by Add, so the chain's end is known to follow it.
  frontierEnded_ = true;
  knownLength_ = length + 1;
  Reset();
  return added;
}

uint32_t FatChainEnumerator::Shrink(int64_t count) {
  const int64_t length = WalkAll();
  if (length <= count) {
    throw Platform::ArgumentException("The chain is already shorter than required.", "requiredChainLength");
  }
  Fat& fat = context_.FatTable();
  if (count > 0) {
    // For a length of 5 and a count of 2, walked_[1] becomes EndOfChain and walked_[2..4] become
    // Free.
    fat.SetValue(walked_[static_cast<size_t>(count - 1)], SectorType::EndOfChain);
  }
  for (int64_t i = count; i < length; ++i) {
    fat.SetValue(walked_[static_cast<size_t>(i)], SectorType::Free);
  }
  walked_.resize(static_cast<size_t>(count));
  knownLength_ = count;
  // An empty chain starts at Free, so MoveNext stops at the start without using the frontier.
  frontierEnded_ = count > 0;
  if (count == 0) {
    chainStart_ = SectorType::Free;
  }
  Reset();
  return chainStart_;
}

uint32_t FatChainEnumerator::Current() const {
  if (atStart_ || step_ == NoStep) {
    throw Platform::InvalidOperationException("Enumeration has not started. Call MoveNext.");
  }
  return current_;
}

Sector FatChainEnumerator::CurrentSector() const { return Sector(Current(), context_.SectorBytes()); }

std::string FatChainEnumerator::ToString() const {
  return "Index: " + std::to_string(step_) + " Current: " + std::to_string(current_);
}

}  // namespace Cfb
