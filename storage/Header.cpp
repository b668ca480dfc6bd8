/*
 * Implements the compound file header's defaults, its checked setters and its value equality. A
 * new header describes an empty file, and its sector shift follows from the version. The setters
 * throw before assigning, so a rejected value leaves the field unchanged. Equality and Hash cover
 * the same stored fields, so equal headers hash equally.
 */
#include "storage/Header.h"

#include <functional>

#include "platform/Text.h"
#include "storage/FileFormatException.h"
#include "storage/Sector.h"

namespace Cfb {

// EndOfChain marks the directory, the mini FAT and the DIFAT as absent, and every header DIFAT
// slot starts Free.
Header::Header(Version version)
    : FirstDirectorySectorId(SectorType::EndOfChain),
      FirstMiniFatSectorId(SectorType::EndOfChain),
      DifatStartSectorId(SectorType::EndOfChain) {
  HeaderDifat.fill(SectorType::Free);
  SetMajorVersion(static_cast<uint16_t>(version));
  // This call has to follow SetMajorVersion, because SetSectorShift checks the value against
  // majorVersion_. V3 gives 9 (512-byte sectors) and V4 gives 12 (4096-byte sectors).
  SetSectorShift(version == Version::V3 ? 9 : 12);
}

void Header::SetMajorVersion(uint16_t value) {
  if (value != 3 && value != 4) {
    throw FileFormatException("Unsupported major version: " + std::to_string(value) +
                              ". Only 3 and 4 are supported");
  }
  majorVersion_ = value;
}

void Header::SetSectorShift(uint16_t value) {
  // Example: majorVersion_ 4 with value 9 raises "Unsupported sector shift 0009. Only 000C is
  // supported for Major Version 4.".
  const uint16_t expected = majorVersion_ == 3 ? 9 : 12;
  if (value != expected) {
    throw FileFormatException("Unsupported sector shift " + Platform::ToHex(value, 4) + ". Only " +
                              Platform::ToHex(expected, 4) + " is supported for Major Version " +
                              std::to_string(majorVersion_) + ".");
  }
  sectorShift_ = value;
}

void Header::SetMiniSectorShift(uint16_t value) {
  if (value != 6) {
    throw FileFormatException("Unsupported sector shift " + Platform::ToHex(value, 4) + ". Only " +
                              Platform::ToHex(6, 4) + " is supported.");
  }
  miniSectorShift_ = value;
}

std::string Header::ToString() const {
  return "MajorVersion: " + std::to_string(majorVersion_) + ", MinorVersion: " + std::to_string(MinorVersion) +
         ", FirstDirectorySectorId: " + std::to_string(FirstDirectorySectorId) +
         ", FirstMiniFatSectorId: " + std::to_string(FirstMiniFatSectorId);
}

// miniSectorShift_ is left out here and in operator==, since its setter and default allow only 6.
size_t Header::Hash() const noexcept {
  size_t hash = ClassId.Hash();
  // Multiplication binds tighter than ^, so each step is (hash * 1000003) ^ hash(value), which
  // makes the result depend on the order of the fields.
  auto mix = [&hash](uint64_t value) { hash = hash * 1000003u ^ std::hash<uint64_t>{}(value); };
  mix(majorVersion_);
  mix(MinorVersion);
  mix(sectorShift_);
  mix(DirectorySectorTotal);
  mix(FatSectorTotal);
  mix(FirstDirectorySectorId);
  mix(FirstMiniFatSectorId);
  mix(MiniFatSectorTotal);
  mix(DifatStartSectorId);
  mix(DifatSectorTotal);
  for (uint32_t id : HeaderDifat) {
    mix(id);
  }
  return hash;
}

bool operator==(const Header& a, const Header& b) noexcept {
  return a.ClassId == b.ClassId && a.majorVersion_ == b.majorVersion_ && a.MinorVersion == b.MinorVersion &&
         a.sectorShift_ == b.sectorShift_ && a.DirectorySectorTotal == b.DirectorySectorTotal &&
         a.FatSectorTotal == b.FatSectorTotal && a.FirstDirectorySectorId == b.FirstDirectorySectorId &&
         a.FirstMiniFatSectorId == b.FirstMiniFatSectorId && a.MiniFatSectorTotal == b.MiniFatSectorTotal &&
         a.DifatStartSectorId == b.DifatStartSectorId && a.DifatSectorTotal == b.DifatSectorTotal &&
         a.HeaderDifat == b.HeaderDifat;
}

}  // namespace Cfb
