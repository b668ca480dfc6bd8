/*
 * Turns sector ids into byte offsets. Regular sectors count from the file start after one
 * header-sized sector, and mini sectors count from the start of the mini stream. Each position
 * first rejects special ids above MaxRegSect.
 */
#include "storage/Sector.h"

#include "platform/Exception.h"

namespace Cfb {

void Sector::ThrowIfInvalid() const {
  if (sectorNo_ > SectorType::MaxRegSect) {
    throw Platform::InvalidOperationException("Invalid FAT sector ID: " + std::to_string(sectorNo_) + ".");
  }
}

int64_t Sector::Position() const {
  ThrowIfInvalid();
  // The id is widened to 64 bits before the add and multiply. For example, sector 3 of 512 bytes
  // spans 2048 to 2560.
  return (static_cast<int64_t>(sectorNo_) + 1) * byteSize_;
}

int64_t Sector::EndPosition() const {
  ThrowIfInvalid();
  return (static_cast<int64_t>(sectorNo_) + 2) * byteSize_;
}

void MiniSector::ThrowIfInvalid() const {
  if (sectorNo_ > SectorType::MaxRegSect) {
    throw Platform::InvalidOperationException("Invalid mini FAT sector ID: " + std::to_string(sectorNo_) + ".");
  }
}

int64_t MiniSector::Position() const {
  ThrowIfInvalid();
  return static_cast<int64_t>(sectorNo_) * byteSize_;
}

int64_t MiniSector::EndPosition() const {
  ThrowIfInvalid();
  return (static_cast<int64_t>(sectorNo_) + 1) * byteSize_;
}

}  // namespace Cfb
