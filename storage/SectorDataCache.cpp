/*
 * Serves shared read-only blocks as spans: a 0xFF-filled sector for each supported size and a
 * block of zeros, each built once as a function-local static.
 */
#include "storage/SectorDataCache.h"

#include <array>

#include "platform/Exception.h"

namespace Cfb::SectorDataCache {

namespace {

template <size_t Size>
const std::array<uint8_t, Size>& Filled() {
  // C++ runs this initializer once, even when the first calls come from several threads.
  static const std::array<uint8_t, Size> data = [] {
    std::array<uint8_t, Size> bytes{};
    bytes.fill(0xFF);
    return bytes;
  }();
  return data;
}

}  // namespace

std::span<const uint8_t> GetFatEntryData(int32_t size) {
  switch (size) {
    case 512: return Filled<512>();
    case 4096: return Filled<4096>();
    default: throw Platform::ArgumentOutOfRangeException("size", "The sector size must be 512 or 4096 bytes.");
  }
}

std::span<const uint8_t> Zeros() {
  static const std::array<uint8_t, 4096> zeros{};
  return zeros;
}

}  // namespace Cfb::SectorDataCache
