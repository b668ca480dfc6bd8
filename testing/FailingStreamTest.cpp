/*
 * Checks FailingStream's limit on both sides. Writes pass bytes up to the limit and then raise,
 * and reads stop short at the limit and then raise.
 */
#include "testing/FailingStream.h"

#include <gtest/gtest.h>

#include "platform/MemoryStream.h"
#include "testing/ExpectedError.h"

namespace {

using Platform::Bytes;
using TestSupport::FailingStream;
using TestSupport::Raises;

// With limit 5 the first 3-byte write fits. The second write lands bytes 1 and 2 and raises, and
// WriteByte then has no budget left, so 5 bytes are stored.
TEST(FailingStream, WritesUpToTheLimitThenRaises) {
  FailingStream stream(5);
  const TestSupport::ExpectedError failure{"System.IO.IOException", "Simulated I/O failure after 5 bytes."};
  const uint8_t three[] = {1, 2, 3};
  stream.Write(three);
  EXPECT_TRUE(Raises(failure, [&] { stream.Write(three); }));
  EXPECT_TRUE(Raises(failure, [&] { stream.WriteByte(9); }));
  EXPECT_EQ(stream.BytesPassed(), 5);
  auto& memory = dynamic_cast<Platform::MemoryStream&>(stream.Inner());
  EXPECT_EQ(memory.ToArray(), (Bytes{1, 2, 3, 1, 2}));
}

// Of a 6-byte source with limit 4, a 6-byte read returns 4 and ReadByte then raises. An empty read
// still returns 0.
TEST(FailingStream, ReadsStopShortAtTheLimitThenRaise) {
  Platform::MemoryStream source(std::make_shared<const Bytes>(Bytes{1, 2, 3, 4, 5, 6}));
  FailingStream stream(source, 4);
  Bytes buffer(6);
  EXPECT_EQ(stream.Read(buffer, 0, 6), 4);
  EXPECT_TRUE(Raises({"System.IO.IOException", stream.FailureText()}, [&] { stream.ReadByte(); }));
  EXPECT_EQ(stream.Read(std::span<uint8_t>()), 0);
}

}  // namespace
