// File: storage/Sector.h
//
// Sector ids and positions. A compound file is cut into sectors of SectorBytes bytes; the header
// occupies sector -1, so sector n starts at byte (n + 1) x SectorBytes. Ids up to MaxRegSect are
// regular sectors; the four values above name special sectors or the absence of one. Mini sectors
// are the 64-byte units of the mini stream; their offsets count from the mini stream's start.
//
// Positions are computed in 64 bits and only for regular ids: taking the position of a special id
// raises InvalidOperationException ("Invalid FAT sector ID: 4294967295.").
#pragma once

#include <cstdint>
#include <string>

namespace Cfb {

namespace SectorType {
inline constexpr uint32_t MaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t DifSect = 0xFFFFFFFC;
inline constexpr uint32_t FatSect = 0xFFFFFFFD;
inline constexpr uint32_t EndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t Free = 0xFFFFFFFF;
}  // namespace SectorType

namespace StreamId {
inline constexpr uint32_t NoStream = 0xFFFFFFFF;
// IsValid: a regular id or NoStream (the rule for sibling and child links).
constexpr bool IsValid(uint32_t id) noexcept { return id <= SectorType::MaxRegSect || id == NoStream; }
// IsValidInPractice: a regular id, EndOfChain or Free (the rule for a stream's first sector).
constexpr bool IsValidInPractice(uint32_t id) noexcept {
  return id <= SectorType::MaxRegSect || id == SectorType::EndOfChain || id == SectorType::Free;
}
}  // namespace StreamId

class Sector {
 public:
  constexpr Sector() noexcept = default;
  constexpr Sector(uint32_t sectorNo, int32_t byteSize) noexcept : sectorNo_(sectorNo), byteSize_(byteSize) {}

  // The Sector that stands for "no sector" in caches and enumerators (its number is EndOfChain).
  static constexpr Sector NoSector(int32_t byteSize = 0) noexcept { return Sector(SectorType::EndOfChain, byteSize); }

  constexpr uint32_t SectorNo() const noexcept { return sectorNo_; }
  constexpr int32_t ByteSize() const noexcept { return byteSize_; }
  constexpr bool IsNoSector() const noexcept { return sectorNo_ == SectorType::EndOfChain; }

  // (SectorNo + 1) x ByteSize and (SectorNo + 2) x ByteSize. InvalidOperationException for an id
  // above MaxRegSect.
  int64_t Position() const;
  int64_t EndPosition() const;
  void ThrowIfInvalid() const;

  std::string ToString() const { return std::to_string(sectorNo_); }
  friend constexpr bool operator==(const Sector&, const Sector&) noexcept = default;

 private:
  uint32_t sectorNo_ = SectorType::EndOfChain;
  int32_t byteSize_ = 0;
};

class MiniSector {
 public:
  constexpr MiniSector() noexcept = default;
  constexpr MiniSector(uint32_t sectorNo, int32_t byteSize) noexcept : sectorNo_(sectorNo), byteSize_(byteSize) {}

  constexpr uint32_t SectorNo() const noexcept { return sectorNo_; }
  constexpr int32_t ByteSize() const noexcept { return byteSize_; }

  // SectorNo x ByteSize and (SectorNo + 1) x ByteSize, offsets in the mini stream.
  // InvalidOperationException ("Invalid mini FAT sector ID: ...") for an id above MaxRegSect.
  int64_t Position() const;
  int64_t EndPosition() const;
  void ThrowIfInvalid() const;

  std::string ToString() const { return std::to_string(sectorNo_); }
  friend constexpr bool operator==(const MiniSector&, const MiniSector&) noexcept = default;

 private:
  uint32_t sectorNo_ = SectorType::EndOfChain;
  int32_t byteSize_ = 0;
};

}  // namespace Cfb
