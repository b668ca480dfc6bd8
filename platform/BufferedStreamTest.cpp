/*
 * Tests the buffered stream through a counting wrapper over a MemoryStream, so each check can see
 * how many reads and writes reached the inner stream and how many bytes they carried. The cases
 * cover small writes batched until a seek, a large write passing straight through, and a write
 * after a read landing at the logical position. They also cover seeks inside the read buffer that
 * read nothing again, Dispose with and without leaveOpen and with a failing inner write, and
 * argument checks. The shared stream contract suite runs through BufferedTraits with a four-byte
 * buffer.
 */
#include "platform/BufferedStream.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/MemoryStream.h"
#include "platform/Wordings.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"
#include "testing/FailingStream.h"
#include "testing/StreamContract.h"

namespace {

using Platform::BufferedStream;
using Platform::Bytes;
using Platform::MemoryStream;
using Platform::SeekOrigin;
using TestSupport::CountingStream;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;
namespace Wordings = Platform::Wordings;
using Member = CountingStream::Member;

Bytes Pattern(size_t size, uint8_t salt = 0) {
  Bytes bytes(size);
  // Produces deterministic, varied bytes below 251; a different salt gives a different sequence,
  // so overwritten ranges are visible.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 13 + salt) % 251);
  return bytes;
}

// A buffer smaller than most of the contract's transfers, so both paths are taken.
struct BufferedTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    auto inner = std::make_shared<MemoryStream>();
    // The content is written and then rewound, so reads through the buffer start at its first
    // byte.
    inner->Write(content);
    inner->SetPosition(0);
    return std::make_unique<BufferedStream>(inner, 4);
  }
  static TestSupport::StreamContractProfile Profile() {
    const ExpectedError pastEnd{"System.ArgumentException", Wordings::InvalidOffLen};
    const ExpectedError offset{"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "offset")};
    const ExpectedError count{"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "count")};
    TestSupport::StreamContractProfile profile;
    profile.texts = {
        offset, count, pastEnd, offset, count, pastEnd,
        {"System.IO.IOException", Wordings::SeekBeforeBegin},
        {"System.ArgumentException", WithParameter(Wordings::InvalidSeekOrigin, "origin")},
        {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "value")},
        {"System.NotSupportedException", Wordings::StreamNoWrite},
        {"System.ObjectDisposedException", Wordings::StreamClosed},
    };
    return profile;
  }
};

// A counted inner stream holding `content`, behind a buffer of `size` bytes.
struct Counted {
  // The inner stream is filled and rewound to 0 before wrapping, and the buffer defaults to 16
  // bytes.
  explicit Counted(const Bytes& content, int32_t size = 16) : memory(std::make_shared<MemoryStream>()) {
    memory->Write(content);
    memory->SetPosition(0);
    inner = std::make_shared<CountingStream>(memory);
    buffered = std::make_shared<BufferedStream>(inner, size);
  }
  std::shared_ptr<MemoryStream> memory;
  std::shared_ptr<CountingStream> inner;
  std::shared_ptr<BufferedStream> buffered;
};

TEST(BufferedStream, SmallWritesReachTheInnerStreamAsOneWrite) {
  Counted file(Pattern(40));
  // Five single bytes fit the 16-byte buffer, so nothing reaches the inner stream yet.
  for (uint8_t i = 0; i < 5; ++i) file.buffered->WriteByte(i);
  EXPECT_EQ(file.inner->Calls(Member::Write), 0);
  EXPECT_EQ(file.buffered->Position(), 5);
  // The pending bytes end at 5, inside the inner length of 40, so Length stays 40.
  EXPECT_EQ(file.buffered->Length(), 40);
  // SetPosition goes through Seek, which writes the 5 pending bytes in one inner call.
  file.buffered->SetPosition(30);  // pending bytes go first
  EXPECT_EQ(file.inner->Calls(Member::Write), 1);
  EXPECT_EQ(file.inner->BytesWritten(), 5);
  // These 16 bytes fill positions 30 to 45, which raises the length to 46.
  file.buffered->Write(Pattern(16, 9));  // as large as the buffer: straight through
  EXPECT_EQ(file.inner->Calls(Member::Write), 2);
  EXPECT_EQ(file.buffered->Length(), 46);

  Bytes expected = Pattern(40);
  for (uint8_t i = 0; i < 5; ++i) expected[i] = i;
  // Expected content: the first 5 bytes replaced, cut to 30 bytes, then the 16-byte tail appended
  // for 46 in all.
  expected.resize(30);
  const Bytes tail = Pattern(16, 9);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(file.memory->ToArray(), expected);
}

TEST(BufferedStream, AWriteAfterAReadLandsAtTheLogicalPosition) {
  Counted file(Pattern(64));
  Bytes two(2);
  // A 2-byte request smaller than the buffer makes one inner read of 16 bytes.
  EXPECT_EQ(file.buffered->Read(two), 2);  // fills 16 bytes ahead
  EXPECT_EQ(file.inner->BytesRead(), 16);
  EXPECT_EQ(file.buffered->Position(), 2);
  // The write rewinds the inner stream by 14 bytes, to position 2, so the byte replaces index 2.
  file.buffered->WriteByte(0xAA);
  file.buffered->Flush();
  Bytes expected = Pattern(64);
  expected[2] = 0xAA;
  EXPECT_EQ(file.memory->ToArray(), expected);
  EXPECT_EQ(file.buffered->Position(), 3);
  EXPECT_EQ(file.buffered->ReadByte(), expected[3]);
}

TEST(BufferedStream, ASeekInsideTheReadBufferReadsNothingAgain) {
  Counted file(Pattern(64));
  Bytes four(4);
  // The first read fills positions 0 to 15; Reset clears the counters so only later inner calls
  // are counted.
  file.buffered->Read(four);
  file.inner->Reset();
  EXPECT_EQ(file.buffered->Seek(10, SeekOrigin::Begin), 10);
  EXPECT_EQ(file.buffered->ReadByte(), Pattern(64)[10]);
  // After reading byte 10 the position is 11, and -3 gives 8, still inside the buffer.
  EXPECT_EQ(file.buffered->Seek(-3, SeekOrigin::Current), 8);
  EXPECT_EQ(file.buffered->ReadByte(), Pattern(64)[8]);
  EXPECT_EQ(file.inner->Calls(Member::Read), 0);
  // The end is taken from the inner length, 64, so 63 lies outside the buffer and the next read
  // calls the inner stream once.
  EXPECT_EQ(file.buffered->Seek(-1, SeekOrigin::End), 63);  // outside: the buffer is dropped
  EXPECT_EQ(file.buffered->ReadByte(), Pattern(64)[63]);
  EXPECT_EQ(file.inner->Calls(Member::Read), 1);
}

TEST(BufferedStream, DisposeWritesPendingBytesAndClosesTheInnerStreamUnlessLeftOpen) {
  for (bool leaveOpen : {false, true}) {
    SCOPED_TRACE(leaveOpen);
    auto memory = std::make_shared<MemoryStream>();
    auto buffered = std::make_shared<BufferedStream>(memory, 16, leaveOpen);
    buffered->Write(Pattern(5));
    buffered->Dispose();
    EXPECT_EQ(memory->ToArray(), Pattern(5));
    // A disposed inner MemoryStream cannot read, so CanRead matches leaveOpen.
    EXPECT_EQ(memory->CanRead(), leaveOpen);
  }
  // A failing write is raised, and the inner stream is closed anyway.
  auto failing = std::make_shared<TestSupport::FailingStream>(0);
  auto buffered = std::make_shared<BufferedStream>(failing, 16);
  buffered->Write(Pattern(5));
  // The inner write fails during Dispose, and that failure is what Dispose raises.
  EXPECT_THROW(buffered->Dispose(), Platform::IOException);
  // Both streams end closed despite the failed write.
  EXPECT_FALSE(failing->CanWrite());
  EXPECT_FALSE(buffered->CanWrite());
}

TEST(BufferedStream, ChecksItsArguments) {
  // Both constructions throw before any stream object exists.
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter(Wordings::ArgumentNull, "stream")},
                     [] { BufferedStream(nullptr); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedPositive, "bufferSize")},
                     [] { BufferedStream(std::make_shared<MemoryStream>(), 0); }));
}

}  // namespace

namespace TestSupport {
// Runs the shared stream contract tests against BufferedTraits.
INSTANTIATE_TYPED_TEST_SUITE_P(BufferedStream, StreamContract, ::testing::Types<BufferedTraits>);
}  // namespace TestSupport
