/*
 * Checks BitPackage against hand-built integers: Unpack reads nibbles lowest first, even the top
 * nibble of a negative integer, and Pack followed by Unpack gives back the entries with the
 * padding nibbles at zero.
 */
#include "charset_detection/BitPackage.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

using CharsetDetection::Core::BitPackage;

TEST(BitPackage, UnpacksLowestNibbleFirst) {
  // The second integer's nibbles, lowest first, are 9, A, five zeros and F, so entries 8 to 15
  // read 9, 10, 0, 0, 0, 0, 0, 15.
  static constexpr std::array<int32_t, 2> data = {0x76543210, static_cast<int32_t>(0xF00000A9u)};
  const BitPackage package(data);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(package.Unpack(i), static_cast<int>(i));
  EXPECT_EQ(package.Unpack(8), 9);
  EXPECT_EQ(package.Unpack(9), 10);
  EXPECT_EQ(package.Unpack(10), 0);
  EXPECT_EQ(package.Unpack(15), 15);  // the sign bit's nibble of a negative integer
  EXPECT_EQ(package.Capacity(), 16u);
}

TEST(BitPackage, PackIsTheInverseOfUnpack) {
  static constexpr std::array<uint8_t, 11> entries = {1, 0, 15, 7, 3, 12, 9, 2, 14, 5, 8};
  static constexpr auto packed = BitPackage::Pack(entries);
  // Eleven entries round up to two integers, so entries 11 to 15 are padding.
  static_assert(packed.size() == 2);
  const BitPackage package(packed);
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(package.Unpack(i), entries[i]) << i;
  for (size_t i = entries.size(); i < package.Capacity(); ++i) EXPECT_EQ(package.Unpack(i), 0) << i;
}

}  // namespace
