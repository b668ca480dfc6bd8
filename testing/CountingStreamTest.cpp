/*
 * Checks the call counts and byte totals of CountingStream over a memory stream, then that Reset
 * zeroes them and that Dispose reaches the inner stream.
 */
#include "testing/CountingStream.h"

#include <gtest/gtest.h>

#include "platform/MemoryStream.h"

namespace {

using Platform::Bytes;
using TestSupport::CountingStream;
using Member = CountingStream::Member;

TEST(CountingStream, CountsCallsAndBytesPerMember) {
  Platform::MemoryStream inner;
  CountingStream stream(inner);
  const uint8_t bytes[] = {1, 2, 3, 4};
  stream.Write(bytes);
  stream.Write(bytes, 1, 2);
  stream.WriteByte(5);
  stream.Seek(0, Platform::SeekOrigin::Begin);
  Bytes buffer(4);
  stream.Read(buffer);
  // The stream holds 7 bytes (4 + 2 + 1). The first Read takes 4 and this one the remaining 3, so
  // BytesRead reaches 7 and the ReadByte after it finds the end.
  stream.Read(buffer, 0, 4);
  stream.ReadByte();  // the end: not a byte
  EXPECT_EQ(stream.Calls(Member::Write), 2);
  EXPECT_EQ(stream.Calls(Member::WriteByte), 1);
  EXPECT_EQ(stream.Calls(Member::Seek), 1);
  EXPECT_EQ(stream.Calls(Member::Read), 2);
  EXPECT_EQ(stream.Calls(Member::ReadByte), 1);
  EXPECT_EQ(stream.BytesWritten(), 7);
  EXPECT_EQ(stream.BytesRead(), 7);
  stream.Reset();
  EXPECT_EQ(stream.Calls(Member::Write), 0);
  EXPECT_EQ(stream.BytesRead(), 0);

  stream.Dispose();
  EXPECT_EQ(stream.Calls(Member::Dispose), 1);
  EXPECT_FALSE(inner.CanRead()) << "an explicit Dispose reaches the inner stream";
}

}  // namespace
