/*
 * Implements the mini FAT's one-sector cache, entry allocation and enumeration. Every access goes
 * through LoadSector, which maps entry id to chain step id / slotsPerSector_, writes back a
 * changed cached sector, and reads the new one. TryGetValue and TrySetValue then work on the
 * 4-byte little-endian slot id % slotsPerSector_. TrySetValue only marks the cache dirty, and
 * Flush or the next sector change writes it out. Add searches with the enumerator, grows the mini
 * FAT by a sector when needed, and extends the mini stream.
 */
#include "storage/MiniFat.h"

#include <algorithm>

#include "platform/Exception.h"
#include "storage/FatStream.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/SectorDataCache.h"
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

bool MiniFat::LoadSector(uint32_t id) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(id);
  // Example: 512-byte sectors give 128 slots, so id 300 is step 2, slot 44.
  const uint32_t step = id / slotsPerSector_;
  if (cachedStep_ != step) {
    // A dirty sector is written before it is replaced. Clearing cachedStep_ first means a failed
    // move or read leaves no step pointing at stale bytes.
    Flush();
    cachedStep_.reset();
    if (!chain_.MoveTo(step)) {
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
  return true;
}

bool MiniFat::TryGetValue(uint32_t id, uint32_t& value) {
  if (!LoadSector(id)) {
    value = SectorType::Free;
    return false;
  }
  const size_t offset = static_cast<size_t>(id % slotsPerSector_) * 4;
  value = static_cast<uint32_t>(sectorData_[offset]) | static_cast<uint32_t>(sectorData_[offset + 1]) << 8 |
          static_cast<uint32_t>(sectorData_[offset + 2]) << 16 | static_cast<uint32_t>(sectorData_[offset + 3]) << 24;
  return true;
}

bool MiniFat::TrySetValue(uint32_t id, uint32_t value) {
  if (!LoadSector(id)) {
    return false;
  }
  // A mini FAT sector beyond the end of the file (damaged) reads as EndOfChain and is never written.
  if (!chain_.MoveTo(*cachedStep_)) {
    return false;
  }
  const Sector sector = chain_.CurrentSector();
  if (sector.EndPosition() > context_.FileLength()) {
    throw FileFormatException("Mini FAT sector " + std::to_string(sector.SectorNo()) +
                              " lies beyond the end of the file.");
  }
  const size_t offset = static_cast<size_t>(id % slotsPerSector_) * 4;
  for (size_t i = 0; i < 4; ++i) {
    sectorData_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  dirty_ = true;
  return true;
}

void MiniFat::SetValue(uint32_t id, uint32_t value) {
  if (!TrySetValue(id, value)) {
    throw FileFormatException("Mini FAT index not found: " + std::to_string(id) + ".");
  }
}

void MiniFat::Flush() {
  if (!dirty_ || !cachedStep_ || !chain_.MoveTo(*cachedStep_)) {
    return;
  }
  context_.WriteAt(chain_.CurrentSector().Position(), sectorData_);
  dirty_ = false;
}

uint32_t MiniFat::Add(MiniFatEnumerator& cursor, uint32_t hint) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(hint);
  // MoveTo ends the enumerator's start state, so the search begins at hint + 1. The mini FAT grows
  // when the hint is out of reach or no free entry follows it.
  if (!(cursor.MoveTo(hint) && cursor.MoveNextFreeEntry())) {
    const uint32_t added = chain_.ExtendFrom(0);
    const int32_t sectorBytes = context_.SectorBytes();
    context_.WriteAt(Sector(added, sectorBytes).Position(), SectorDataCache::GetFatEntryData(sectorBytes));
    Header& header = context_.MutableHeader();
    // An id at or above EndOfChain means there was no mini FAT yet, so the new sector starts the
    // chain.
    if (header.FirstMiniFatSectorId >= SectorType::EndOfChain) {
      header.FirstMiniFatSectorId = chain_.ChainStart();
    }
    ++header.MiniFatSectorTotal;
    // The search restarts from slot 0, which also finds free entries before the hint.
    cursor.Reset();
    if (!cursor.MoveNextFreeEntry()) {
      throw FileFormatException("The mini FAT has no free entry after its new sector.");
    }
  }
  const uint32_t id = cursor.Current().Slot;
  SetValue(id, SectorType::EndOfChain);
  FatStream& miniStream = context_.MiniStream();
  // Example: id 5 with 64-byte mini sectors needs a mini stream of at least 384 bytes. The stream
  // is only grown here, never shrunk.
  const int64_t end = (static_cast<int64_t>(id) + 1) * context_.MiniSectorBytes();
  if (miniStream.Length() < end) {
    miniStream.SetLength(end);
  }
  return id;
}

MiniFatEnumerator MiniFat::GetEnumerator() { return MiniFatEnumerator(*this); }

MiniFatEnumerator::MiniFatEnumerator(MiniFat& miniFat) : miniFat_(miniFat) {}

bool MiniFatEnumerator::MoveNext() {
  if (atStart_) {
    atStart_ = false;
    return MoveTo(0);
  }
  // Stopping at MaxRegSect keeps slot_ + 1 below the special ids.
  if (slot_ < SectorType::MaxRegSect) {
    return MoveTo(slot_ + 1);
  }
  return false;
}

bool MiniFatEnumerator::MoveTo(uint32_t id) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(id);
  // As for the FAT: a search for a free entry continues after `id`, not from the start.
  atStart_ = false;
  // Moving to the current slot keeps the link that was read earlier, without a lookup.
  if (id == slot_) {
    return true;
  }
  uint32_t value = 0;
  if (!miniFat_.TryGetValue(id, value)) {
    // Free in slot_ is what Current treats as "not started".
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
