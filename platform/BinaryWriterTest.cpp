/*
 * Tests that the writer lays out each integer little-endian in the order written, and that Seek
 * moves the target so a later write overwrites a byte. It also tests the Dispose rules: exactly
 * one flush when left open and disposal otherwise. Finally it checks that later writes and
 * unwritable streams are rejected.
 */
#include "platform/BinaryWriter.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/MemoryStream.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"

namespace {

using Platform::BinaryWriter;
using Platform::Bytes;
using Platform::MemoryStream;
using TestSupport::Raises;

TEST(BinaryWriter, WritesLittleEndianValues) {
  MemoryStream target;
  BinaryWriter writer(target, /*leaveOpen=*/true);
  writer.Write(int8_t{-127});
  writer.Write(uint16_t{0x0102});
  writer.Write(int16_t{-2});
  writer.Write(uint32_t{0x01020304});
  writer.Write(int32_t{-1});
  writer.Write(uint64_t{0x8102030405060708});
  writer.Write(int64_t{-2});
  const uint8_t tail[] = {0xAB, 0xCD};
  writer.Write(tail);
  // The same 29 bytes the reader test decodes, followed by the two raw tail bytes.
  EXPECT_EQ(target.ToArray(), (Bytes{0x81, 0x02, 0x01, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xAB, 0xCD}));
  // Seek returns the new position, so the next byte overwrites 0x02 at index 1.
  EXPECT_EQ(writer.Seek(1, Platform::SeekOrigin::Begin), 1);
  writer.Write(uint8_t{0x55});
  EXPECT_EQ(target.ToArray()[1], 0x55);
}

TEST(BinaryWriter, DisposeFlushesWhenLeftOpenAndClosesOtherwise) {
  MemoryStream keptBytes;
  TestSupport::CountingStream kept(keptBytes);
  BinaryWriter open(kept, /*leaveOpen=*/true);
  open.Dispose();
  // The counting wrapper records a single Flush from Dispose and shows the stream still writable.
  EXPECT_EQ(kept.Calls(TestSupport::CountingStream::Member::Flush), 1);
  EXPECT_TRUE(kept.CanWrite());
  EXPECT_TRUE(Raises({"System.ObjectDisposedException", "Cannot access a closed file.\nObject name: 'BinaryWriter'."},
                     [&] { open.Write(uint8_t{1}); }));

  MemoryStream closed;
  BinaryWriter writer(closed);
  writer.Dispose();
  EXPECT_FALSE(closed.CanWrite());
}

TEST(BinaryWriter, RefusesAStreamThatCannotWrite) {
  // A MemoryStream built over shared constant bytes cannot write, so construction throws.
  MemoryStream readOnly(std::make_shared<const Bytes>(Bytes{1}));
  EXPECT_TRUE(Raises({"System.ArgumentException", "Stream was not writable."}, [&] { BinaryWriter writer(readOnly); }));
}

}  // namespace
