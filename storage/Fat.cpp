#include "storage/Fat.h"

#include "platform/Exception.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {

constexpr const char* kNotStarted = "Enumeration has not started. Call MoveNext.";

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

bool Fat::TryGetValue(uint32_t id, uint32_t& value) {
  ThrowHelper::ThrowIfSectorIdIsInvalid(id);
  const uint32_t slotsPerSector = static_cast<uint32_t>(context_.FatSlotsPerSector());
  const uint32_t index = id / slotsPerSector;
  const uint32_t slot = id % slotsPerSector;
  if (!fatSectors_.MoveTo(index)) {
    value = SectorType::Free;
    return false;
  }
  const Sector& sector = fatSectors_.Current();
  if (!cachedSector_ || *cachedSector_ != sector.SectorNo()) {
    Flush();
    // Mark the cache empty first: an exact read that fails has already overwritten part of it.
    cachedSector_.reset();
    context_.WorkStream().SetPosition(sector.Position());
    context_.WorkStream().ReadExactly(sectorData_);
    cachedSector_ = sector.SectorNo();
  }
  value = LittleEndian32(sectorData_, static_cast<size_t>(slot) * 4);
  return true;
}

void Fat::Flush() {
  if (!dirty_ || !cachedSector_) {
    return;
  }
  Platform::Stream& stream = context_.WorkStream();
  stream.SetPosition(Sector(*cachedSector_, context_.SectorBytes()).Position());
  stream.Write(sectorData_);
  dirty_ = false;
}

FatEnumerator Fat::GetEnumerator() { return FatEnumerator(context_, *this); }

FatEnumerator::FatEnumerator(RootContext& context, Fat& fat) : context_(context), fat_(fat) {}

bool FatEnumerator::MoveNext() {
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
  if (id == slot_) {
    return true;
  }
  uint32_t value = 0;
  if (!fat_.TryGetValue(id, value)) {
    slot_ = SectorType::Free;
    return false;
  }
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
