#include "storage/FatChainEnumerator.h"

#include "platform/Exception.h"
#include "storage/Fat.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"

namespace Cfb {

FatChainEnumerator::FatChainEnumerator(RootContext& context, uint32_t startSector)
    : context_(context), chainStart_(startSector) {}

bool FatChainEnumerator::MoveNext() {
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
  const uint32_t next = context_.FatTable()[current_];
  if (next == SectorType::EndOfChain) {
    frontierEnded_ = true;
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
  if (savedSector_ != NoStep && next == savedSector_) {
    throw FileFormatException("FAT chain contains a loop.");
  }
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
