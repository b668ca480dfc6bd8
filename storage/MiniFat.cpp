#include "storage/MiniFat.h"

#include <algorithm>

#include "platform/Exception.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

MiniFat::MiniFat(RootContext& context)
    : context_(context),
      chain_(context, context.FileHeader().FirstMiniFatSectorId),
      sectorData_(static_cast<size_t>(context.SectorBytes())),
      slotsPerSector_(static_cast<uint32_t>(context.SectorBytes() / 4)) {}

uint32_t MiniFat::operator[](uint32_t id) {
  uint32_t value = 0;
  if (!TryGetValue(id, value)) {
    throw FileFormatException("Mini FAT index not found: " + std::to_string(id) + ".");
  }
  return value;
}

bool MiniFat::TryGetValue(uint32_t id, uint32_t& value) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(id);
  const uint32_t step = id / slotsPerSector_;
  const size_t slot = id % slotsPerSector_;
  if (cachedStep_ != step) {
    Flush();
    cachedStep_.reset();
    if (!chain_.MoveTo(step)) {
      value = SectorType::Free;
      return false;
    }
    const int32_t read = context_.ReadAt(chain_.CurrentSector().Position(), sectorData_);
    // Slots the file does not hold read as EndOfChain, never as what an earlier sector left there.
    for (size_t i = static_cast<size_t>(read) / 4 * 4; i < sectorData_.size(); i += 4) {
      sectorData_[i] = 0xFE;
      sectorData_[i + 1] = sectorData_[i + 2] = sectorData_[i + 3] = 0xFF;
    }
    cachedStep_ = step;
  }
  const size_t offset = slot * 4;
  value = static_cast<uint32_t>(sectorData_[offset]) | static_cast<uint32_t>(sectorData_[offset + 1]) << 8 |
          static_cast<uint32_t>(sectorData_[offset + 2]) << 16 | static_cast<uint32_t>(sectorData_[offset + 3]) << 24;
  return true;
}

void MiniFat::Flush() {
  if (!dirty_ || !cachedStep_ || !chain_.MoveTo(*cachedStep_)) {
    return;
  }
  Platform::Stream& stream = context_.WorkStream();
  stream.SetPosition(chain_.CurrentSector().Position());
  stream.Write(sectorData_);
  dirty_ = false;
}

MiniFatEnumerator MiniFat::GetEnumerator() { return MiniFatEnumerator(*this); }

MiniFatEnumerator::MiniFatEnumerator(MiniFat& miniFat) : miniFat_(miniFat) {}

bool MiniFatEnumerator::MoveNext() {
  if (atStart_) {
    atStart_ = false;
    return MoveTo(0);
  }
  if (slot_ < SectorType::MaxRegSect) {
    return MoveTo(slot_ + 1);
  }
  return false;
}

bool MiniFatEnumerator::MoveTo(uint32_t id) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(id);
  if (id == slot_) {
    return true;
  }
  uint32_t value = 0;
  if (!miniFat_.TryGetValue(id, value)) {
    slot_ = SectorType::Free;
    return false;
  }
  slot_ = id;
  link_ = value;
  return true;
}

bool MiniFatEnumerator::MoveNextFreeEntry() {
  while (MoveNext()) {
    if (link_ == SectorType::Free) {
      return true;
    }
  }
  return false;
}

void MiniFatEnumerator::Reset() {
  atStart_ = true;
  slot_ = SectorType::Free;
  link_ = SectorType::Free;
}

FatEntry MiniFatEnumerator::Current() const {
  if (atStart_ || slot_ == SectorType::Free) {
    throw Platform::InvalidOperationException("Enumeration has not started. Call MoveNext.");
  }
  return FatEntry{slot_, link_};
}

}  // namespace Cfb
