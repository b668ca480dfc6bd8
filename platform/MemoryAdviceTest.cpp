/*
 * Checks that PreferLargePages leaves the bytes of a range and of its neighbours unchanged and
 * writable. The ranges cover sizes too short to advise, at the threshold and several large pages
 * long, at various offsets, and null pointers are also passed.
 */
#include "platform/MemoryAdvice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Platform::MemoryAdvice::LargePageSize;
using Platform::MemoryAdvice::PreferLargePages;

TEST(MemoryAdvice, KeepsTheBytesOfEveryRangeAndItsNeighbours) {
  struct Case {
    size_t size;
    size_t offset;
  } cases[] = {{0, 0}, {1, 1}, {2 * LargePageSize - 1, 0}, {2 * LargePageSize + 123, 1}, {5 * LargePageSize, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Sixteen extra bytes after the range act as neighbours that must stay unchanged.
    std::vector<uint8_t> buffer(c.offset + c.size + 16, 0x5A);
    PreferLargePages(buffer.data() + c.offset, c.size);
    size_t changed = 0;
    for (uint8_t b : buffer) changed += b != 0x5A;
    EXPECT_EQ(changed, 0u);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < buffer.size(); ++i) changed += buffer[i] != static_cast<uint8_t>(i * 7);
    EXPECT_EQ(changed, 0u);
  }
  PreferLargePages(nullptr, 0);
  PreferLargePages(nullptr, 4 * LargePageSize);
}

}  // namespace
