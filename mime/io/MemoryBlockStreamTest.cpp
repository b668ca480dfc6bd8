/*
 * Tests MemoryBlockStream. The traits struct runs the shared StreamContract typed suite against a
 * stream already filled with the given content and rewound, together with the exception texts it
 * should raise. The remaining tests cover block accounting, zeroing of recycled blocks, copies
 * across block edges, the MaxLength limits and Dispose.
 */
#include "mime/io/MemoryBlockStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/StreamContract.h"

namespace {

using Missive::IO::MemoryBlockStream;
using Platform::Bytes;
using Platform::SeekOrigin;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

const std::string kRange = Platform::Wordings::ArgumentOutOfRange;
const ExpectedError kSeekBeyondEnd{"System.IO.IOException", "Cannot seek beyond the end of the stream"};
// MaxLength is 2048 × 2147483647 = 4398046509056, written out as the message formats it.
const ExpectedError kCannotExceed{"System.IO.IOException", "Cannot exceed 4398046509056 bytes"};

struct MemoryBlockStreamTraits {
  // Writing and then rewinding hands the suite a stream whose readable content is exactly the
  // given bytes.
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    auto stream = std::make_unique<MemoryBlockStream>();
    stream->Write(content);
    stream->SetPosition(0);
    return stream;
  }
  static TestSupport::StreamContractProfile Profile() {
    const ExpectedError offset{"System.ArgumentOutOfRangeException", WithParameter(kRange, "offset")};
    const ExpectedError count{"System.ArgumentOutOfRangeException", WithParameter(kRange, "count")};
    TestSupport::StreamContractProfile profile;
    profile.texts = {offset,
                     count,
                     count,
                     offset,
                     count,
                     count,
                     {"System.IO.IOException", "Cannot seek to a position before the beginning of the stream"},
                     {"System.ArgumentOutOfRangeException", WithParameter("Invalid SeekOrigin specified", "origin")},
                     {"System.ArgumentOutOfRangeException", WithParameter(kRange, "value")},
                     {},
                     {"System.ObjectDisposedException",
                      std::string(Platform::Wordings::ObjectDisposed) + "\nObject name: 'MemoryBlockStream'."}};
    profile.seekPastEnd = kSeekBeyondEnd;
    profile.readOffsetPastEnd = offset;
    profile.writeOffsetPastEnd = offset;
    // CanRead, CanSeek and CanWrite return constants in the header, so they still answer true
    // after Dispose.
    profile.disposed.canRead = true;
    profile.disposed.canSeek = true;
    profile.disposed.canWrite = true;
    return profile;
  }
};

}  // namespace

namespace TestSupport {
INSTANTIATE_TYPED_TEST_SUITE_P(MemoryBlockStream, StreamContract, ::testing::Types<MemoryBlockStreamTraits>);
}  // namespace TestSupport

namespace {

TEST(MemoryBlockStream, ShrinkingReturnsBlocksAndZeroesTheTail) {
  MemoryBlockStream stream;
  // A new stream already holds one block.
  EXPECT_EQ(stream.BlockCount(), 1u);
  stream.Write(Bytes(5000, 0x5A));
  // 5000 bytes need 3 blocks of 2048.
  EXPECT_EQ(stream.BlockCount(), 3u);
  // Shrinking to 100 returns two blocks and pulls the position from 5000 down to 100.
  stream.SetLength(100);
  EXPECT_EQ(stream.BlockCount(), 1u);
  EXPECT_EQ(stream.Position(), 100);
  // 101 lies past the new length of 100.
  EXPECT_TRUE(Raises(kSeekBeyondEnd, [&] { stream.Seek(101, SeekOrigin::Begin); }));
  EXPECT_EQ(stream.Seek(0, SeekOrigin::End), 100);
  Bytes buffer(10);
  EXPECT_EQ(stream.Read(buffer), 0) << "a read at the length gives 0";
  // Both the shrink and this growth zero bytes 100 to 2047, so only the first 100 of the 0x5A
  // bytes survive.
  stream.SetLength(2048);
  stream.SetPosition(0);
  Bytes all(2048);
  EXPECT_EQ(stream.Read(all), 2048);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 100), Bytes(100, 0x5A));
  EXPECT_EQ(Bytes(all.begin() + 100, all.end()), Bytes(1948, 0)) << "bytes 100-2047 were zeroed";
}

TEST(MemoryBlockStream, NoEarlierStreamsBytesEverShow) {
  // Fill blocks with 0xAA and give them back; a new stream grown with SetLength must read zeros
  // wherever its blocks came from, also after a short write into its first block.
  const auto dirty = [] {
    MemoryBlockStream old;
    old.Write(Bytes(MemoryBlockStream::BlockSize * 4, 0xAA));
    old.Dispose();
  };
  const int32_t size = MemoryBlockStream::BlockSize * 4;
  // The disposed stream's blocks go back to the pool, where the next stream may rent them still
  // holding 0xAA.
  dirty();
  MemoryBlockStream fresh;
  fresh.SetLength(size);
  Bytes all(static_cast<size_t>(size));
  EXPECT_EQ(fresh.Read(all), size);
  EXPECT_EQ(all, Bytes(all.size(), 0));

  dirty();
  MemoryBlockStream written;
  // After 10 written bytes, SetLength zeroes from 10 on, which covers the unwritten rest of the
  // first block as well.
  written.Write(Bytes(10, 0x11));
  written.SetLength(size);
  written.SetPosition(0);
  EXPECT_EQ(written.Read(all), size);
  Bytes expected(all.size(), 0);
  std::fill(expected.begin(), expected.begin() + 10, uint8_t{0x11});
  EXPECT_EQ(all, expected);
}

TEST(MemoryBlockStream, WritesAcrossBlockBoundariesReadBack) {
  MemoryBlockStream stream;
  Bytes content(10000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 31);
  // Pieces of 777 bytes start and end at varying points inside the 2048-byte blocks.
  for (size_t at = 0; at < content.size(); at += 777) {
    stream.Write(std::span<const uint8_t>(content).subspan(at, std::min<size_t>(777, content.size() - at)));
  }
  EXPECT_EQ(stream.Length(), 10000);
  // Bytes 2040 to 2059 straddle the edge between block 0 and block 1.
  stream.SetPosition(2040);
  Bytes middle(20);
  EXPECT_EQ(stream.Read(middle), 20);
  EXPECT_EQ(middle, Bytes(content.begin() + 2040, content.begin() + 2060));
  EXPECT_EQ(TestSupport::ContentOf(stream), content);
}

TEST(MemoryBlockStream, RefusesPositionsBeyondMaxLength) {
  MemoryBlockStream stream;
  EXPECT_EQ(MemoryBlockStream::MaxLength, 4398046509056);
  // MaxLength + 1 fails with the Cannot exceed text, while MaxLength itself passes that check and
  // fails only because the stream is empty.
  EXPECT_TRUE(Raises(kCannotExceed, [&] { stream.Seek(MemoryBlockStream::MaxLength + 1, SeekOrigin::Begin); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(kRange, "value")},
                     [&] { stream.SetLength(MemoryBlockStream::MaxLength + 1); }));
  EXPECT_TRUE(Raises(kSeekBeyondEnd, [&] { stream.Seek(MemoryBlockStream::MaxLength, SeekOrigin::Begin); }));
}

TEST(MemoryBlockStream, DisposeReturnsTheBlocks) {
  MemoryBlockStream stream;
  stream.Write(Bytes(5000, 1));
  stream.Dispose();
  // No blocks remain after Dispose, and the second Dispose must not throw.
  EXPECT_EQ(stream.BlockCount(), 0u);
  stream.Dispose();
}

}  // namespace
