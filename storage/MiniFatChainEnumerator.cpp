/*
 * Walks one mini FAT chain a step at a time and caches every sector id in walked_, so any step
 * already reached is replayed from the vector and only new steps read a mini FAT link. Loop
 * detection keeps one saved sector and doubles the distance before saving the next one, so a cycle
 * of any length is caught after a bounded walk. GetLength, WalkAll, Extend and Shrink all drive
 * MoveNext. Extend and Shrink rewrite links in the mini FAT, keep walked_ equal to the new chain
 * and end with Reset, so MoveNext or MoveTo must run before Current is read again.
 */
#include "storage/MiniFatChainEnumerator.h"

#include "platform/Exception.h"
#include "storage/FileFormatException.h"
#include "storage/MiniFat.h"
#include "storage/RootContext.h"

namespace Cfb {

MiniFatChainEnumerator::MiniFatChainEnumerator(RootContext& context, uint32_t startSector)
    : context_(context), chainStart_(startSector) {}

bool MiniFatChainEnumerator::MoveNext() {
  // Only the first call after Reset or construction lands here; it places the walk on step 0
  // without reading any link.
  if (atStart_) {
    atStart_ = false;
    step_ = 0;
    current_ = chainStart_;
    // A start of EndOfChain or Free is an empty chain, so the first call already returns false.
    if (Ended()) {
      step_ = current_ = NoStep;
      return false;
    }
    // The cache survives Reset; it is seeded only once, so a rewalk after Reset replays ids
    // instead of reading links again.
    if (walked_.empty()) {
      walked_.push_back(chainStart_);
      savedSector_ = NoStep;
    }
    return true;
  }
  // A Free link is pushed and reported as a step like any other id; this check makes the call
  // after it return false.
  if (Ended()) {
    return false;
  }
  const size_t nextStep = static_cast<size_t>(step_) + 1;
  // Steps already cached are replayed without a mini FAT lookup.
  if (nextStep < walked_.size()) {
    step_ = static_cast<uint32_t>(nextStep);
    current_ = walked_[nextStep];
    return true;
  }
  // Once the end has been read, walking past the cache stops at once instead of reading the last
  // link again.
  if (frontierEnded_) {
    step_ = current_ = NoStep;
    return false;
  }
  const uint32_t next = context_.MiniFatTable()[current_];
  if (next == SectorType::EndOfChain) {
    frontierEnded_ = true;
    // EndOfChain is never pushed, so the cache size is the chain length.
    knownLength_ = static_cast<int64_t>(walked_.size());
    step_ = current_ = NoStep;
    return false;
  }
  if (nextStep > SectorType::MaxRegSect) {
    throw FileFormatException("Mini FAT chain length is greater than the maximum.");
  }
  // If a link leads back to the saved sector, the chain cycles. For the chain 20 -> 21 -> 21, 21
  // is saved on the first step and the next link, 21, matches it.
  if (savedSector_ != NoStep && next == savedSector_) {
    throw FileFormatException("Mini FAT chain contains a loop.");
  }
  // Each time the count since the last save reaches the interval, the interval doubles (1, 2, 4,
  // ...) and the new link becomes the saved sector.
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

bool MiniFatChainEnumerator::MoveTo(uint32_t step) {
  if (step < walked_.size()) {
    atStart_ = false;
    step_ = step;
    current_ = walked_[step];
    return true;
  }
  // An empty cache means no walk has begun, so the walk starts from chainStart_.
  if (walked_.empty()) {
    Reset();
  } else {
    // Continue from the furthest step walked (an ended frontier reports the end at once).
    atStart_ = false;
    step_ = static_cast<uint32_t>(walked_.size() - 1);
    current_ = walked_.back();
  }
  // atStart_ forces one MoveNext to land on step 0 before the step comparison means anything.
  while (atStart_ || step_ < step) {
    if (!MoveNext()) {
      return false;
    }
  }
  return true;
}

void MiniFatChainEnumerator::Reset() {
  atStart_ = true;
  step_ = current_ = NoStep;
}

int64_t MiniFatChainEnumerator::GetLength() {
  // The length is counted once by a full walk and then cached. The walk leaves the enumerator
  // reset, not on its old step.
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

MiniFatEnumerator& MiniFatChainEnumerator::FreeCursor() {
  // One cursor is kept for every MiniFat::Add call this enumerator makes.
  if (!freeCursor_) {
    freeCursor_.emplace(context_.MiniFatTable());
  }
  return *freeCursor_;
}

int64_t MiniFatChainEnumerator::WalkAll() {
  const int64_t length = GetLength();
  // If the cache does not hold the whole chain, it is dropped together with the loop state and the
  // chain is walked again. That way Extend and Shrink can index walked_ for every step.
  if (static_cast<int64_t>(walked_.size()) != length) {
    knownLength_ = -1;
    walked_.clear();
    frontierEnded_ = false;
    saveInterval_ = stepsSinceSave_ = 1;
    return GetLength();
  }
  return length;
}

uint32_t MiniFatChainEnumerator::Extend(int64_t count) {
  int64_t length = WalkAll();
  if (length >= count) {
    throw Platform::ArgumentException("The chain is already longer than required.", "requiredChainLength");
  }
  MiniFat& miniFat = context_.MiniFatTable();
  MiniFatEnumerator& cursor = FreeCursor();
  // An empty chain gets its first sector here, and chainStart_ changes with it.
  if (length == 0) {
    chainStart_ = miniFat.Add(cursor, 0);
    walked_.assign(1, chainStart_);
    frontierEnded_ = true;
    knownLength_ = length = 1;
  }
  uint32_t last = walked_.back();
  // Each new sector is linked from the previous last one. For example, length 2 and count 5 make
  // three Add calls and three SetValue calls.
  while (length < count) {
    const uint32_t next = miniFat.Add(cursor, last);
    miniFat.SetValue(last, next);
    walked_.push_back(next);
    knownLength_ = ++length;
    last = next;
  }
  Reset();
  // The start is returned so the caller can store it as the entry's first sector.
  return chainStart_;
}

uint32_t MiniFatChainEnumerator::Shrink(int64_t count) {
  const int64_t length = WalkAll();
  if (length <= count) {
    throw Platform::ArgumentException("The chain is already shorter than required.", "requiredChainLength");
  }
  MiniFat& miniFat = context_.MiniFatTable();
  if (count > 0) {
    // For example, with length 5 and count 2, walked_[1] becomes EndOfChain and walked_[2..4]
    // become Free.
    miniFat.SetValue(walked_[static_cast<size_t>(count - 1)], SectorType::EndOfChain);
  }
  for (int64_t i = count; i < length; ++i) {
    miniFat.SetValue(walked_[static_cast<size_t>(i)], SectorType::Free);
  }
  walked_.resize(static_cast<size_t>(count));
  knownLength_ = count;
  // A cut chain ends at a real EndOfChain. An emptied chain has no frontier, and its start becomes
  // Free, which MoveNext treats as empty.
  frontierEnded_ = count > 0;
  if (count == 0) {
    chainStart_ = SectorType::Free;
  }
  Reset();
  return chainStart_;
}

uint32_t MiniFatChainEnumerator::Current() const {
  // Current throws both before the first move and after a MoveNext that returned false.
  if (atStart_ || step_ == NoStep) {
    throw Platform::InvalidOperationException("Enumeration has not started. Call MoveNext.");
  }
  return current_;
}

MiniSector MiniFatChainEnumerator::CurrentSector() const {
  return MiniSector(Current(), context_.MiniSectorBytes());
}

std::string MiniFatChainEnumerator::ToString() const {
  // Before a move, both numbers print as NoStep, 4294967295.
  return "Index: " + std::to_string(step_) + " Current: " + std::to_string(current_);
}

}  // namespace Cfb
