/*
 * Maps a FAT sector index to its sector id: indexes below HeaderDifatCount come from the header,
 * later ones from the DIFAT sectors walked by difat_. fatIndex_ remembers the last index found, so
 * repeating a move costs no read. Add grows the FAT by one sector at the end of the file, with a
 * DIFAT sector after it when the DIFAT is full. It records the new sector in the header or DIFAT
 * before marking entries through Fat, which needs the new sector to hold them.
 */
#include "storage/FatSectorEnumerator.h"

#include "platform/Exception.h"
#include "storage/Fat.h"
#include "storage/FileFormatException.h"
#include "storage/Header.h"
#include "storage/SectorDataCache.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

FatSectorEnumerator::FatSectorEnumerator(RootContext& context)
    : context_(context), current_(Sector::NoSector(context.SectorBytes())), difat_(context) {}

bool FatSectorEnumerator::MoveTo(uint32_t index) {
  // An id above MaxRegSect is rejected before any state changes.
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
  // A missing index clears the position, so Current throws afterwards.
  if (index >= header.FatSectorTotal) {
    return notFound();
  }
  if (index < static_cast<uint32_t>(Header::HeaderDifatCount)) {
    current_ = Sector(header.HeaderDifat[index], sectorBytes);
    fatIndex_ = index;
    return true;
  }
  const uint32_t slotsPerSector = static_cast<uint32_t>(context_.DifatSlotsPerSector());
  // With 127 slots per DIFAT sector, index 300 gives (300 - 109) / 127 = 1 and a remainder of 64:
  // slot 64 of DIFAT sector 1.
  const uint32_t difatIndex = (index - Header::HeaderDifatCount) / slotsPerSector;
  const uint32_t slot = (index - Header::HeaderDifatCount) % slotsPerSector;
  if (!difat_.MoveTo(difatIndex)) {
    return notFound();
  }
  // Forget the old position first: a failed read must not leave it naming another sector.
  fatIndex_ = -1;
  // If this read throws, fatIndex_ has already been cleared.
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

uint32_t FatSectorEnumerator::Add() {
  Header& header = context_.MutableHeader();
  const int32_t sectorBytes = context_.SectorBytes();
  const uint32_t index = header.FatSectorTotal;
  const uint64_t difatSlots = static_cast<uint64_t>(context_.DifatSlotsPerSector());
  const bool inHeader = index < static_cast<uint32_t>(Header::HeaderDifatCount);
  // With 127 slots, index 200 lies in DIFAT sector (200 - 109) / 127 = 0, so a DIFAT sector is
  // needed when DifatSectorTotal is 0.
  const uint64_t difatIndex = inHeader ? 0 : (index - Header::HeaderDifatCount) / difatSlots;
  const bool needsDifat = !inHeader && difatIndex >= header.DifatSectorTotal;

  // Both new sectors must be described by the FAT once it has this sector.
  const uint64_t reach = (static_cast<uint64_t>(index) + 1) * static_cast<uint64_t>(context_.FatSlotsPerSector());
  const uint32_t fatId = context_.NewSectorId();
  const uint32_t difatId = needsDifat ? context_.NewSectorIdAfter(fatId) : SectorType::Free;
  // Every check comes before the first write, so a failure leaves the file and the header as they
  // were.
  if (fatId >= reach || (needsDifat && difatId >= reach) || index >= SectorType::MaxRegSect) {
    throw FileFormatException("The FAT does not reach the end of the file.");
  }

  const Sector fatSector(fatId, sectorBytes);
  context_.WriteAt(fatSector.Position(), SectorDataCache::GetFatEntryData(sectorBytes));
  // The file grows to the FAT sector's end before the DIFAT sector, which NewSectorIdAfter places
  // after it.
  context_.ExtendStreamLength(fatSector.EndPosition());
  if (needsDifat) {
    difat_.Add(difatId);
  }
  if (inHeader) {
    header.HeaderDifat[index] = fatId;
  } else {
    if (!difat_.MoveTo(static_cast<uint32_t>(difatIndex))) {
      throw FileFormatException("The DIFAT sector count is invalid.");
    }
    const int64_t slot = static_cast<int64_t>((index - Header::HeaderDifatCount) % difatSlots);
    context_.WriteUInt32At(difat_.Current().Position() + slot * 4, fatId);
  }
  // FatSectorTotal is raised before the SetValue calls below, which must find the entries of the
  // new sectors in this FAT.
  header.FatSectorTotal = index + 1;
  atStart_ = false;
  fatIndex_ = index;
  current_ = fatSector;

  // Only now can the FAT describe the new sectors.
  Fat& fat = context_.FatTable();
  fat.SetValue(fatId, SectorType::FatSect);
  if (needsDifat) {
    fat.SetValue(difatId, SectorType::DifSect);
  }
  context_.ApplyPendingRangeLock();
  return fatId;
}

const Sector& FatSectorEnumerator::Current() const {
  if (atStart_ || fatIndex_ < 0) {
    throw Platform::InvalidOperationException("Enumeration has not started. Call MoveNext.");
  }
  return current_;
}

}  // namespace Cfb
