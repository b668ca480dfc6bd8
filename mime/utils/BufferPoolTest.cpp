/*
 * Tests that BufferPool hands back the very memory that was returned, clears it only on request,
 * drops returns beyond its slot count, and rejects bad sizes with the expected exceptions.
 */
#include "mime/utils/BufferPool.h"

#include <gtest/gtest.h>

#include "platform/Wordings.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::Utils::BufferPool;
using Platform::Bytes;
using TestSupport::Raises;
using TestSupport::WithParameter;

TEST(BufferPool, RentsPooledBuffersAndMakesNewOnesWhenEmpty) {
  BufferPool pool(16, 2);
  Bytes first = pool.Rent(false);
  EXPECT_EQ(first, Bytes(16, 0));
  first.assign(16, 0xAA);
  const uint8_t* memory = first.data();
  pool.Return(std::move(first));

  Bytes again = pool.Rent(false);
  // The same data pointer shows the pool gave back the returned buffer itself, not a copy.
  EXPECT_EQ(again.data(), memory);
  EXPECT_EQ(again, Bytes(16, 0xAA)) << "not cleared unless asked";
  pool.Return(std::move(again));
  Bytes cleared = pool.Rent(true);
  EXPECT_EQ(cleared.data(), memory);
  EXPECT_EQ(cleared, Bytes(16, 0));
}

TEST(BufferPool, AFullPoolDropsReturnedBuffers) {
  // The buffers are told apart by their bytes: a rental is either the one buffer the pool kept, with
  // its bytes as they were returned, or a new zero-filled one.
  BufferPool pool(8, 1);
  Bytes a = pool.Rent(false);
  // Trace with one slot: a takes empty slot 0 and is new, and b finds index_ past the end and is
  // also new. Returning a stores it in slot 0; returning b finds index_ at 0 and is dropped.
  Bytes b = pool.Rent(false);
  a.assign(8, 0xAA);
  b.assign(8, 0xBB);
  pool.Return(std::move(a));
  pool.Return(std::move(b));  // no free slot: dropped
  EXPECT_EQ(pool.Rent(false), Bytes(8, 0xAA));
  EXPECT_EQ(pool.Rent(false), Bytes(8, 0)) << "the dropped buffer came back";
}

TEST(BufferPool, RefusesBadSizes) {
  const std::string range = Platform::Wordings::ArgumentOutOfRange;
  // BufferPool(0, 0) reports bufferSize, not maxBufferCount, because the bufferSize check runs
  // first.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "bufferSize")},
                     [] { BufferPool pool(0, 0); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "maxBufferCount")},
                     [] { BufferPool pool(1, 0); }));
  BufferPool pool(8, 1);
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      WithParameter("The size of the buffer does not match the size used by the pool.", "buffer")},
                     [&] { pool.Return(Bytes(7)); }));
}

}  // namespace
