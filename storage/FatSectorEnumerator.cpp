#include "storage/FatSectorEnumerator.h"

#include "platform/Exception.h"
#include "storage/Header.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

FatSectorEnumerator::FatSectorEnumerator(RootContext& context)
    : context_(context), current_(Sector::NoSector(context.SectorBytes())), difat_(context) {}

bool FatSectorEnumerator::MoveTo(uint32_t index) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(index);
  atStart_ = false;
  if (fatIndex_ == static_cast<int64_t>(index)) {
    return true;
  }
  const Header& header = context_.FileHeader();
  const int32_t sectorBytes = context_.SectorBytes();
  auto notFound = [&] {
    fatIndex_ = -1;
    current_ = Sector::NoSector(sectorBytes);
    return false;
  };
  if (index >= header.FatSectorTotal) {
    return notFound();
  }
  if (index < static_cast<uint32_t>(Header::HeaderDifatCount)) {
    current_ = Sector(header.HeaderDifat[index], sectorBytes);
    fatIndex_ = index;
    return true;
  }
  const uint32_t slotsPerSector = static_cast<uint32_t>(context_.DifatSlotsPerSector());
  const uint32_t difatIndex = (index - Header::HeaderDifatCount) / slotsPerSector;
  const uint32_t slot = (index - Header::HeaderDifatCount) % slotsPerSector;
  if (!difat_.MoveTo(difatIndex)) {
    return notFound();
  }
  // Forget the old position first: a failed read must not leave it naming another sector.
  fatIndex_ = -1;
  const uint32_t id = context_.ReadUInt32At(difat_.Current().Position() + static_cast<int64_t>(slot) * 4);
  current_ = Sector(id, sectorBytes);
  fatIndex_ = index;
  return true;
}

bool FatSectorEnumerator::MoveNext() {
  const int64_t next = atStart_ ? 0 : fatIndex_ + 1;
  if (next > SectorType::MaxRegSect) {
    return false;
  }
  return MoveTo(static_cast<uint32_t>(next));
}

void FatSectorEnumerator::Reset() {
  atStart_ = true;
  fatIndex_ = -1;
  current_ = Sector::NoSector(context_.SectorBytes());
}

const Sector& FatSectorEnumerator::Current() const {
  if (atStart_ || fatIndex_ < 0) {
    throw Platform::InvalidOperationException("Enumeration has not started. Call MoveNext.");
  }
  return current_;
}

}  // namespace Cfb
