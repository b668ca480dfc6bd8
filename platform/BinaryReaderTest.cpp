/*
 * Tests the little-endian reader over in-memory streams, some wrapped in a short-read stream so
 * that both the exact-read loop and ReadBytes' early stop get exercised. Other checks cover the
 * error types and messages for end of stream, negative counts, disposed readers and unreadable
 * streams. They also cover the leaveOpen rule, under which Dispose reaches the stream and
 * destruction does not.
 */
#include "platform/BinaryReader.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/MemoryStream.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/ShortReadStream.h"

namespace {

using Platform::BinaryReader;
using Platform::Bytes;
using Platform::MemoryStream;
using TestSupport::Raises;

// The exception type and message that every end-of-stream check expects.
const TestSupport::ExpectedError kEndOfStream{"System.IO.EndOfStreamException",
                                              "Unable to read beyond the end of the stream."};

// Wraps the bytes in a MemoryStream over shared constant bytes; the writer test shows such a
// stream refuses writes.
MemoryStream Over(Bytes bytes) { return MemoryStream(std::make_shared<const Bytes>(std::move(bytes))); }

TEST(BinaryReader, ReadsLittleEndianValuesThroughShortReads) {
  // 29 bytes, one field after another: 0x81 is -127, 02 01 is 0x0102, FE FF is -2, then 4, 4, 8
  // and 8 bytes, so nothing is left for the final ReadByte.
  MemoryStream source = Over({0x81, 0x02, 0x01, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x07,
                              0x06, 0x05, 0x04, 0x03, 0x02, 0x81, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // Reads through this wrapper come back short, so each multi-byte value needs several Read calls
  // inside ReadExactly.
  TestSupport::ShortReadStream oneByteReads(source);
  BinaryReader reader(oneByteReads);
  EXPECT_EQ(reader.ReadSByte(), -127);
  EXPECT_EQ(reader.ReadUInt16(), 0x0102);
  EXPECT_EQ(reader.ReadInt16(), -2);
  EXPECT_EQ(reader.ReadUInt32(), 0x01020304u);
  EXPECT_EQ(reader.ReadInt32(), -1);
  EXPECT_EQ(reader.ReadUInt64(), 0x8102030405060708u);
  EXPECT_EQ(reader.ReadInt64(), -2);
  EXPECT_TRUE(Raises(kEndOfStream, [&] { reader.ReadByte(); }));
}

TEST(BinaryReader, AValueCutByTheEndRaises) {
  MemoryStream source = Over({1, 2, 3});
  BinaryReader reader(source);
  // Only 3 of the 4 needed bytes exist, so the read raises instead of returning a partial value.
  EXPECT_TRUE(Raises(kEndOfStream, [&] { reader.ReadUInt32(); }));
}

TEST(BinaryReader, ReadBytesReturnsFewerAtTheEnd) {
  MemoryStream source = Over({1, 2, 3, 4, 5});
  // Reads here deliver at most a few bytes each, so ReadBytes must loop to gather three.
  TestSupport::ShortReadStream trickle(source, 2);
  BinaryReader reader(trickle);
  EXPECT_EQ(reader.ReadBytes(3), (Bytes{1, 2, 3}));
  // Only 2 bytes remain, and the 64 KiB growth step keeps INT32_MAX from allocating gigabytes.
  EXPECT_EQ(reader.ReadBytes(INT32_MAX), (Bytes{4, 5})) << "a huge count from damaged input costs nothing";
  // A zero count returns an empty result without touching the stream or raising.
  EXPECT_EQ(reader.ReadBytes(0), Bytes());
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      TestSupport::WithParameter(Platform::Wordings::NeedNonNegative, "count")},
                     [&] { reader.ReadBytes(-1); }));
}

TEST(BinaryReader, DisposeClosesTheStreamUnlessLeftOpen) {
  MemoryStream kept = Over({1, 2});
  {
    BinaryReader reader(kept, /*leaveOpen=*/true);
    reader.Dispose();
    // After Dispose every read raises ObjectDisposedException naming BinaryReader.
    EXPECT_TRUE(Raises({"System.ObjectDisposedException",
                        "Cannot access a closed file.\nObject name: 'BinaryReader'."},
                       [&] { reader.ReadByte(); }));
  }
  // leaveOpen kept the stream usable after the reader was disposed.
  EXPECT_TRUE(kept.CanRead());

  MemoryStream closed = Over({1, 2});
  {
    BinaryReader reader(closed);
  }
  // The reader's destructor runs only Dispose(false), which leaves the stream open.
  EXPECT_TRUE(closed.CanRead()) << "destroying a reader does not reach its stream";
  BinaryReader reader(closed);
  reader.Dispose();
  // Dispose without leaveOpen disposes the stream, so it no longer reads.
  EXPECT_FALSE(closed.CanRead());
}

TEST(BinaryReader, RefusesAStreamThatCannotRead) {
  MemoryStream disposed;
  disposed.Dispose();
  // A disposed MemoryStream cannot read, so construction itself throws.
  EXPECT_TRUE(Raises({"System.ArgumentException", "Stream was not readable."}, [&] { BinaryReader reader(disposed); }));
}

}  // namespace
