// File: storage/Header.h
//
// The compound file header: signature, versions, sector sizes, where the directory, the mini FAT
// and the DIFAT begin, and the first 109 FAT sector ids. One per open file, read by
// CfbBinaryReader::ReadHeader. The version and shift setters check their value and raise
// FileFormatException with the format's texts; every other field is plain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Guid.h"
#include "storage/StorageType.h"

namespace Cfb {

class Header {
 public:
  static constexpr int HeaderDifatCount = 109;
  static constexpr uint16_t ExpectedMinorVersion = 0x3E;
  static constexpr uint32_t MiniStreamCutoffSize = 4096;

  // A new header for version 3 or 4 with the defaults of an empty file (FileFormatException for
  // another version).
  explicit Header(Version version = Version::V3);

  Platform::Guid ClassId;
  uint16_t MinorVersion = ExpectedMinorVersion;
  uint32_t DirectorySectorTotal = 0;
  uint32_t FatSectorTotal = 0;
  uint32_t FirstDirectorySectorId;
  uint32_t FirstMiniFatSectorId;
  uint32_t MiniFatSectorTotal = 0;
  uint32_t DifatStartSectorId;
  uint32_t DifatSectorTotal = 0;
  std::array<uint32_t, HeaderDifatCount> HeaderDifat;

  uint16_t MajorVersion() const noexcept { return majorVersion_; }
  // Only 3 and 4: "Unsupported major version: 5. Only 3 and 4 are supported".
  void SetMajorVersion(uint16_t value);
  uint16_t SectorShift() const noexcept { return sectorShift_; }
  // 9 for version 3, 12 for version 4: "Unsupported sector shift 000C. Only 0009 is supported for
  // Major Version 3.".
  void SetSectorShift(uint16_t value);
  uint16_t MiniSectorShift() const noexcept { return miniSectorShift_; }
  // Only 6: "Unsupported sector shift 0007. Only 0006 is supported.".
  void SetMiniSectorShift(uint16_t value);

  // "MajorVersion: 3, MinorVersion: 62, FirstDirectorySectorId: 1, FirstMiniFatSectorId: 2".
  std::string ToString() const;
  size_t Hash() const noexcept;
  friend bool operator==(const Header& a, const Header& b) noexcept;

 private:
  uint16_t majorVersion_ = 3;
  uint16_t sectorShift_ = 9;
  uint16_t miniSectorShift_ = 6;
};

}  // namespace Cfb
