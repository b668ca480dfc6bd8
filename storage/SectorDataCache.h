// File: storage/SectorDataCache.h
//
// The filled-sector cache: one sector's worth of 0xFF bytes (every 32-bit entry Free) for each of
// the two sector sizes, written out wherever a new FAT, DIFAT or mini FAT sector starts empty. The
// arrays are made on first use (thread-safe) and never change, so any number of files may use them
// at once.
#pragma once

#include <cstdint>
#include <span>

namespace Cfb::SectorDataCache {

// 512 or 4096 bytes of 0xFF; ArgumentOutOfRangeException ("size") for any other size.
std::span<const uint8_t> GetFatEntryData(int32_t size);

// 4096 zero bytes, for clearing stream bytes.
std::span<const uint8_t> Zeros();

}  // namespace Cfb::SectorDataCache
