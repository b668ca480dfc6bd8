/*
 * Reads and writes FAT slots through a one-sector buffer. LoadSector maps a slot id to the FAT
 * sector holding it, flushes a changed buffer to its own sector, then reads the new one.
 * FatEnumerator walks slots in id order through that buffer. Add uses the enumerator to find a
 * usable slot from a hint, adds a FAT sector when none is found, then marks the chosen slot as end
 * of chain. On version 4 files the range-lock sector's slot is skipped by the free search and not
 * counted as used.
 */
#include "storage/Fat.h"

#include "platform/Exception.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {

constexpr const char* kNotStarted = "Enumeration has not started. Call MoveNext.";

// Bytes are taken lowest first, so slot n occupies bytes 4n to 4n+3 of the buffered sector.
uint32_t LittleEndian32(const Platform::Bytes& data, size_t offset) {
  return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
         static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

}  // namespace

Fat::Fat(RootContext& context)
    : context_(context), fatSectors_(context), sectorData_(static_cast<size_t>(context.SectorBytes())) {}

uint32_t Fat::operator[](uint32_t id) {
  uint32_t value = 0;
  if (!TryGetValue(id, value)) {
    throw FileFormatException("FAT index not found: " + std::to_string(id) + ".");
  }
  return value;
}

bool Fat::LoadSector(uint32_t id) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(id);
  // Example: with 128 slots per sector, id 300 lies in FAT sector index 2 at slot 44.
  const uint32_t index = id / static_cast<uint32_t>(context_.FatSlotsPerSector());
  // An index past the FAT's sectors means the id has no slot; callers report this as not found, or
  // as Free.
  if (!fatSectors_.MoveTo(index)) {
    return false;
  }
  const Sector& sector = fatSectors_.Current();
  if (!cachedSector_ || *cachedSector_ != sector.SectorNo()) {
    const Sector wanted = sector;
    // Flush must run before the buffer is refilled, because it writes the buffer to the sector
    // cached until now.
    Flush();
    // Mark the cache empty first: an exact read that fails has already overwritten part of it.
    cachedSector_.reset();
    context_.WorkStream().SetPosition(wanted.Position());
    context_.WorkStream().ReadExactly(sectorData_);
    cachedSector_ = wanted.SectorNo();
  }
  return true;
}

bool Fat::TryGetValue(uint32_t id, uint32_t& value) {
  if (!LoadSector(id)) {
    value = SectorType::Free;
    return false;
  }
  const uint32_t slot = id % static_cast<uint32_t>(context_.FatSlotsPerSector());
  value = LittleEndian32(sectorData_, static_cast<size_t>(slot) * 4);
  return true;
}

bool Fat::TrySetValue(uint32_t id, uint32_t value) {
  if (!LoadSector(id)) {
    return false;
  }
  const size_t offset = static_cast<size_t>(id % static_cast<uint32_t>(context_.FatSlotsPerSector())) * 4;
  for (size_t i = 0; i < 4; ++i) {
    sectorData_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  // The change stays in the buffer until Flush, which runs when called or when another FAT sector
  // is loaded.
  dirty_ = true;
  return true;
}

void Fat::SetValue(uint32_t id, uint32_t value) {
  if (!TrySetValue(id, value)) {
    throw FileFormatException("FAT index not found: " + std::to_string(id) + ".");
  }
}

void Fat::Flush() {
  if (!dirty_ || !cachedSector_) {
    return;
  }
  context_.WriteAt(Sector(*cachedSector_, context_.SectorBytes()).Position(), sectorData_);
  dirty_ = false;
}

bool Fat::IsUsed(const FatEntry& entry) const noexcept {
  if (entry.Link == SectorType::Free) {
    return false;
  }
  return context_.Version() != Version::V4 || entry.Slot != RootContext::RangeLockSector;
}

bool Fat::MoveToNextAvailable(FatEnumerator& cursor) {
  const bool version4 = context_.Version() == Version::V4;
  while (cursor.MoveNext()) {
    const FatEntry entry = cursor.Current();
    if (version4 && entry.Slot == RootContext::RangeLockSector) {
      continue;
    }
    // An entry past the end of the file describes no sector any chain may use, whatever a damaged
    // FAT stores there, so the search never walks a FAT far larger than the file.
    if (entry.Link == SectorType::Free || static_cast<int64_t>(entry.Slot) >= context_.SectorCount()) {
      return true;
    }
  }
  return false;
}

uint32_t Fat::Add(FatEnumerator& cursor, uint32_t hint) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(hint);
  // The search starts at the hint. If no usable slot lies at or after it, a FAT sector is added
  // and the search restarts at the id that Add returns.
  if (!(cursor.MoveTo(hint) && MoveToNextAvailable(cursor))) {
    const uint32_t fatSector = fatSectors_.Add();
    if (!(cursor.MoveTo(fatSector) && MoveToNextAvailable(cursor))) {
      throw FileFormatException("The FAT has no free entry after its new sector.");
    }
  }
  const uint32_t id = cursor.Current().Slot;
  // The work stream is extended to the end of the chosen sector before its slot is marked as end
  // of chain.
  context_.ExtendStreamLength(Sector(id, context_.SectorBytes()).EndPosition());
  SetValue(id, SectorType::EndOfChain);
  return id;
}

Sector Fat::GetLastUsedSector() {
  FatEnumerator walk(context_, *this);
  // Free stays the id when no slot below the sector count is in use.
  uint32_t last = SectorType::Free;
  while (walk.MoveNext()) {
    const FatEntry entry = walk.Current();
    if (static_cast<int64_t>(entry.Slot) >= context_.SectorCount()) {
      break;  // entries past the end of the file describe no sector
    }
    if (IsUsed(entry)) {
      last = entry.Slot;
    }
  }
  return Sector(last, context_.SectorBytes());
}

FatEnumerator Fat::GetEnumerator() { return FatEnumerator(context_, *this); }

FatEnumerator::FatEnumerator(RootContext& context, Fat& fat) : context_(context), fat_(fat) {}

bool FatEnumerator::MoveNext() {
  // The first MoveNext visits slot 0. Later calls advance one slot at a time until MaxRegSect.
  if (atStart_) {
    return MoveTo(0);
  }
  if (slot_ < SectorType::MaxRegSect) {
    return MoveTo(slot_ + 1);
  }
  return false;
}

bool FatEnumerator::MoveTo(uint32_t id) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(id);
  atStart_ = false;
  // Moving to the current slot keeps its link without reading the FAT again.
  if (id == slot_) {
    return true;
  }
  uint32_t value = 0;
  if (!fat_.TryGetValue(id, value)) {
    // A failed move leaves no current entry, so Current throws until a later move succeeds.
    slot_ = SectorType::Free;
    return false;
  }
  // A link naming a regular sector at or past the file's sector count is rejected here. Special
  // values at or above MaxRegSect pass unchanged.
  if (value < SectorType::MaxRegSect && static_cast<int64_t>(value) >= context_.SectorCount()) {
    throw FileFormatException("FAT entry #" + std::to_string(id) + " for sector " + std::to_string(value) +
                              " is beyond the end of the stream.");
  }
  slot_ = id;
  link_ = value;
  return true;
}

bool FatEnumerator::MoveNextFreeEntry() {
  while (MoveNext()) {
    if (link_ == SectorType::Free) {
      return true;
    }
  }
  return false;
}

void FatEnumerator::Reset() {
  atStart_ = true;
  slot_ = SectorType::Free;
  link_ = SectorType::Free;
}

FatEntry FatEnumerator::Current() const {
  if (atStart_ || slot_ == SectorType::Free) {
    throw Platform::InvalidOperationException(kNotStarted);
  }
  return FatEntry{slot_, link_};
}

}  // namespace Cfb
