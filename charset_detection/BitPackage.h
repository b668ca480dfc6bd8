// File: charset_detection/BitPackage.h
//
// A table of 4-bit entries packed eight to a 32-bit integer, lowest nibble first, as the coding
// state machines store their byte-class and state tables. `Pack` builds the integers at compile
// time from one entry per element, so tables are written as plain values and stored packed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace CharsetDetection::Core {

class BitPackage {
 public:
  static constexpr int kIndexShift = 3;  // eight entries per integer
  static constexpr int kShiftMask = 7;
  static constexpr int kBitShift = 2;    // four bits per entry
  static constexpr int kUnitMask = 15;

  constexpr explicit BitPackage(std::span<const int32_t> data) noexcept : data_(data) {}

  // Unpack returns entry `index`. The caller keeps index below 8 x the number of integers.
  constexpr int Unpack(size_t index) const noexcept {
    return (data_[index >> kIndexShift] >> ((index & kShiftMask) << kBitShift)) & kUnitMask;
  }

  // Entries the package holds (a multiple of eight; entries past the table read 0).
  constexpr size_t Capacity() const noexcept { return data_.size() * 8; }

  // Pack stores entries 0..15 eight to an integer; nibbles past the last entry are 0.
  template <size_t N>
  static constexpr std::array<int32_t, (N + 7) / 8> Pack(const std::array<uint8_t, N>& entries) {
    std::array<int32_t, (N + 7) / 8> packed{};
    for (size_t i = 0; i < N; ++i) {
      if (entries[i] > kUnitMask) throw "a packed entry must fit in four bits";
      uint32_t unit = static_cast<uint32_t>(packed[i >> kIndexShift]);
      unit |= static_cast<uint32_t>(entries[i]) << ((i & kShiftMask) << kBitShift);
      packed[i >> kIndexShift] = static_cast<int32_t>(unit);
    }
    return packed;
  }

 private:
  std::span<const int32_t> data_;
};

}  // namespace CharsetDetection::Core
