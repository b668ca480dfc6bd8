/*
 * Checks MemoryStream first by running the shared StreamContract typed suite over each of its
 * three forms. Targeted cases then cover the length limit, SetLength and position, fixed-buffer
 * writes, shared-byte lifetime, constructor argument checks, buffer access, use after Dispose and
 * CopyTo. Each Traits struct's Open returns a stream holding the given content at position 0. Its
 * Profile gives the error types and texts the contract expects.
 */
#include "platform/MemoryStream.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "platform/Wordings.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"
#include "testing/StreamContract.h"

namespace {

using Platform::Bytes;
using Platform::MemoryStream;
using Platform::SeekOrigin;
using Platform::SharedBytes;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;
namespace Wordings = Platform::Wordings;

// Only canWrite differs between the forms; all three expect the same error types and texts.
TestSupport::StreamContractProfile MemoryStreamProfile(bool canWrite) {
  const ExpectedError argumentOutOfRange[] = {
      {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "offset")},
      {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "count")},
  };
  const ExpectedError pastEnd{"System.ArgumentException", Wordings::InvalidOffLen};
  TestSupport::StreamContractProfile profile;
  profile.canWrite = canWrite;
  profile.texts = {
      argumentOutOfRange[0],
      argumentOutOfRange[1],
      pastEnd,
      argumentOutOfRange[0],
      argumentOutOfRange[1],
      pastEnd,
      {"System.IO.IOException", Wordings::SeekBeforeBegin},
      {"System.ArgumentException", WithParameter(Wordings::InvalidSeekOrigin, "origin")},
      {"System.ArgumentOutOfRangeException", WithParameter(Wordings::StreamLength, "value")},
      {"System.NotSupportedException", Wordings::StreamNoWrite},
      {"System.ObjectDisposedException", Wordings::StreamClosed},
  };
  return profile;
}

struct ExpandableTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    auto stream = std::make_unique<MemoryStream>();
    stream->Write(content);
    // Write leaves the position at the end, so the stream is rewound for the contract.
    stream->SetPosition(0);
    return stream;
  }
  static TestSupport::StreamContractProfile Profile() { return MemoryStreamProfile(true); }
};

// A fixed stream over a caller's buffer with room to grow, the room filled with stale bytes that
// must never show through.
struct FixedTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    // A std::list keeps each buffer at a fixed address as more are added, so spans handed to
    // earlier streams stay valid while the traits object lives.
    Bytes& buffer = buffers_.emplace_back(content);
    buffer.resize(content.size() + TestSupport::kContractGrowth, 0xCC);
    auto stream = std::make_unique<MemoryStream>(std::span<uint8_t>(buffer));
    // Shrinks the length from the whole buffer to the content, leaving the 0xCC tail as capacity
    // only; growing the stream must expose zeros there.
    stream->SetLength(static_cast<int64_t>(content.size()));
    return stream;
  }
  static TestSupport::StreamContractProfile Profile() { return MemoryStreamProfile(true); }

  std::list<Bytes> buffers_;
};

// A read-only slice of shared bytes, with other bytes on both sides.
struct SharedSliceTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    // Lays out 3 bytes of 0xAA, then the content, then 3 bytes of 0xBB. The slice at index 3 with
    // the content's size selects only the content, so a read past either edge would return a
    // marker.
    auto bytes = std::make_shared<Bytes>(3, 0xAA);
    bytes->insert(bytes->end(), content.begin(), content.end());
    bytes->insert(bytes->end(), 3, 0xBB);
    return std::make_unique<MemoryStream>(bytes, 3, static_cast<int32_t>(content.size()));
  }
  static TestSupport::StreamContractProfile Profile() { return MemoryStreamProfile(false); }
};

}  // namespace

namespace TestSupport {
// Each instantiation runs the whole StreamContract suite over one traits type.
INSTANTIATE_TYPED_TEST_SUITE_P(MemoryStreamExpandable, StreamContract, ::testing::Types<ExpandableTraits>);
INSTANTIATE_TYPED_TEST_SUITE_P(MemoryStreamFixed, StreamContract, ::testing::Types<FixedTraits>);
INSTANTIATE_TYPED_TEST_SUITE_P(MemoryStreamShared, StreamContract, ::testing::Types<SharedSliceTraits>);
}  // namespace TestSupport

namespace {

TEST(MemoryStream, WritePastTheLengthLimitChangesNothing) {
  MemoryStream stream;
  const uint8_t two[] = {1, 2};
  stream.Write(two);
  stream.SetPosition(MemoryStream::kMaxLength - 1);
  // The length is 2 and the position kMaxLength - 1, so a 2-byte write would end at kMaxLength + 1
  // and fails, leaving length and position as they were.
  EXPECT_TRUE(Raises({"System.IO.IOException", "Stream was too long."}, [&] { stream.Write(two); }));
  EXPECT_EQ(stream.Length(), 2);
  EXPECT_EQ(stream.Position(), MemoryStream::kMaxLength - 1);
  stream.SetPosition(INT64_MAX);
  // Even a 1-byte write fails at INT64_MAX, through the overflow-free position check.
  EXPECT_TRUE(Raises({"System.IO.IOException", "Stream was too long."}, [&] { stream.WriteByte(7); }));
  EXPECT_EQ(stream.ToArray(), (Bytes{1, 2}));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(Wordings::StreamLength, "value")},
                     [&] { stream.SetLength(MemoryStream::kMaxLength + 1); }));
}

TEST(MemoryStream, SetLengthMovesAPositionBeyondTheNewEndBack) {
  MemoryStream stream;
  stream.Write(Bytes(10, 5));
  stream.SetLength(4);
  // Writing 10 bytes left the position at 10; shortening to 4 pulls it back to 4.
  EXPECT_EQ(stream.Position(), 4);
  stream.SetPosition(2);
  stream.SetLength(8);
  // A position already inside the stream is kept when the length grows.
  EXPECT_EQ(stream.Position(), 2);
}

TEST(MemoryStream, FixedFormWritesTheCallersBufferAndDoesNotGrow) {
  Bytes buffer{1, 2, 3, 4};
  MemoryStream stream{std::span<uint8_t>(buffer)};
  stream.SetPosition(1);
  stream.WriteByte(9);
  EXPECT_EQ(buffer, (Bytes{1, 9, 3, 4}));

  const uint8_t four[] = {5, 6, 7, 8};
  ExpectedError notExpandable{"System.NotSupportedException", Wordings::MemoryStreamNotExpandable};
  // Four bytes at position 2 would end at 6, past the 4-byte buffer. EnsureCapacity throws before
  // any copy, so the buffer and position stay unchanged.
  EXPECT_TRUE(Raises(notExpandable, [&] { stream.Write(four); }));
  EXPECT_TRUE(Raises(notExpandable, [&] { stream.SetLength(5); }));
  EXPECT_EQ(buffer, (Bytes{1, 9, 3, 4}));
  EXPECT_EQ(stream.Position(), 2);
  EXPECT_EQ(stream.Length(), 4);

  MemoryStream readOnly{std::span<uint8_t>(buffer), false};
  EXPECT_FALSE(readOnly.CanWrite());
  EXPECT_TRUE(Raises({"System.NotSupportedException", Wordings::StreamNoWrite}, [&] { readOnly.WriteByte(1); }));
}

TEST(MemoryStream, SharedFormKeepsTheBytesAliveWithoutCopying) {
  auto bytes = std::make_shared<const Bytes>(Bytes{10, 20, 30});
  MemoryStream stream(bytes);
  // The count of 2 is the test's pointer plus the stream's shared_. After reset the stream is the
  // only owner and reads still work.
  EXPECT_EQ(bytes.use_count(), 2);
  bytes.reset();
  EXPECT_EQ(stream.ReadByte(), 10);
  Bytes rest(2);
  stream.ReadExactly(rest);
  EXPECT_EQ(rest, (Bytes{20, 30}));
  std::span<uint8_t> view;
  EXPECT_FALSE(stream.TryGetBuffer(view));
  EXPECT_TRUE(view.empty());
  EXPECT_TRUE(Raises({"System.UnauthorizedAccessException", Wordings::MemoryStreamBufferHidden},
                     [&] { stream.GetBuffer(); }));
}

TEST(MemoryStream, SharedSliceChecksItsArguments) {
  // Eight zero bytes serve as the base for the slice cases.
  auto bytes = std::make_shared<const Bytes>(Bytes(8));
  struct Case {
    SharedBytes buffer;
    int32_t index;
    int32_t count;
    ExpectedError error;
  };
  // Index 9 fails even with count 0. INT32_MAX with count 1 exercises the 64-bit comparison.
  const Case cases[] = {
      {nullptr, 0, 0, {"System.ArgumentNullException", WithParameter(Wordings::ArgumentNull, "buffer")}},
      {bytes, -1, 0, {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "index")}},
      {bytes, 0, -1, {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "count")}},
      {bytes, 9, 0, {"System.ArgumentException", Wordings::InvalidOffLen}},
      {bytes, 4, 5, {"System.ArgumentException", Wordings::InvalidOffLen}},
      {bytes, INT32_MAX, 1, {"System.ArgumentException", Wordings::InvalidOffLen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index << ", count " << c.count);
    // Building a temporary is enough to run the constructor's checks.
    EXPECT_TRUE(Raises(c.error, [&] { MemoryStream(c.buffer, c.index, c.count); }));
  }
  // An index equal to the size with count 0 is accepted and gives an empty stream.
  EXPECT_EQ(MemoryStream(bytes, 8, 0).Length(), 0);
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "capacity")},
                     [] { MemoryStream(-1); }));
}

TEST(MemoryStream, GetBufferShowsTheMemoryAndTryGetBufferTheContent) {
  MemoryStream stream(16);
  // Before any write, the capacity of 16 shows through GetBuffer while the length is 0.
  EXPECT_EQ(stream.GetBuffer().size(), 16u);
  const uint8_t bytes[] = {4, 5, 6};
  stream.Write(bytes);
  std::span<uint8_t> content;
  ASSERT_TRUE(stream.TryGetBuffer(content));
  EXPECT_EQ(Bytes(content.begin(), content.end()), (Bytes{4, 5, 6}));
  // TryGetBuffer's content starts at the same memory that GetBuffer returns.
  EXPECT_EQ(content.data(), stream.GetBuffer().data());
}

TEST(MemoryStream, ToArrayAndGetBufferStillAnswerAfterDispose) {
  MemoryStream stream;
  const uint8_t bytes[] = {1, 2, 3};
  stream.Write(bytes);
  stream.Dispose();
  EXPECT_EQ(stream.ToArray(), (Bytes{1, 2, 3}));
  // The first write grew the capacity to 256, so only a lower bound is checked.
  EXPECT_GE(stream.GetBuffer().size(), 3u);
}

TEST(MemoryStream, CopyToWritesTheRestOnceAndMovesToTheEnd) {
  MemoryStream source;
  source.Write(Bytes{1, 2, 3, 4, 5});
  source.SetPosition(1);
  MemoryStream sinkBytes;
  // CountingStream forwards to sinkBytes and counts the calls made on it.
  TestSupport::CountingStream sink(sinkBytes);
  source.CopyTo(sink);
  EXPECT_EQ(sink.Calls(TestSupport::CountingStream::Member::Write), 1);
  EXPECT_EQ(sinkBytes.ToArray(), (Bytes{2, 3, 4, 5}));
  EXPECT_EQ(source.Position(), 5);

  // The bufferSize check comes before the end-of-stream return, so it fires even though source is
  // at its end.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedPositive, "bufferSize")},
                     [&] { source.CopyTo(sink, 0); }));

  // Copying a stream into itself appends what lay after the position.
  source.SetPosition(3);
  source.CopyTo(source);
  // From position 3 the rest is {4, 5}, which is appended after the 5 existing bytes, giving 7.
  EXPECT_EQ(source.ToArray(), (Bytes{1, 2, 3, 4, 5, 4, 5}));
}

}  // namespace
