/*
 * Runs the shared stream contract over a read-only bounded window. It then checks the window's own
 * rules on a 100-byte memory stream whose byte i holds i: clamped reads, shared bases, an open
 * window's length, refused writes, seeking, SetLength and disposal.
 */
#include "mime/io/BoundStream.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/MemoryStream.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/NonSeekableStream.h"
#include "testing/StreamContract.h"

namespace {

using Missive::IO::BoundStream;
using Platform::Bytes;
using Platform::MemoryStream;
using Platform::SeekOrigin;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

const std::string kRange = Platform::Wordings::ArgumentOutOfRange;
const ExpectedError kSeekBeforeBegin{"System.IO.IOException", "Cannot seek to a position before the beginning of the stream"};
const ExpectedError kSeekBeyondEnd{"System.IO.IOException", "Cannot seek beyond the end of the stream"};
const ExpectedError kDisposed{"System.ObjectDisposedException",
                              std::string(Platform::Wordings::ObjectDisposed) + "\nObject name: 'BoundStream'."};

// A bounded window in the middle of read-only data, disposing its base with itself.
struct BoundedWindowTraits {
  // The 0xEE padding on both sides of the content shows up in any read that strays outside the
  // window.
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    Bytes data(7, 0xEE);
    data.insert(data.end(), content.begin(), content.end());
    data.insert(data.end(), 5, 0xEE);
    auto base = std::make_shared<MemoryStream>(std::make_shared<const Bytes>(data));
    return std::make_unique<BoundStream>(base, 7, 7 + static_cast<int64_t>(content.size()), false);
  }
  static TestSupport::StreamContractProfile Profile() {
    const ExpectedError notWritable{"System.NotSupportedException", "The stream does not support writing"};
    const ExpectedError offset{"System.ArgumentOutOfRangeException", WithParameter(kRange, "offset")};
    const ExpectedError count{"System.ArgumentOutOfRangeException", WithParameter(kRange, "count")};
    TestSupport::StreamContractProfile profile;
    profile.canWrite = false;
    profile.texts = {offset,      count,       count,
                     notWritable, notWritable, notWritable,
                     kSeekBeforeBegin, {"System.ArgumentOutOfRangeException", WithParameter("Invalid SeekOrigin specified", "origin")},
                     {"System.ArgumentOutOfRangeException", WithParameter(kRange, "value")},
                     notWritable, kDisposed};
    // A seek past a bounded end fails with the window's own text.
    profile.seekPastEnd = kSeekBeyondEnd;
    profile.readOffsetPastEnd = offset;
    // Write checks CanWrite before its arguments, so a bad offset still reports that the stream is
    // not writable.
    profile.writeOffsetPastEnd = notWritable;
    // SetLength makes no CanWrite check of its own.
    profile.setLengthNeedsWrite = false;
    return profile;
  }
};

}  // namespace

namespace TestSupport {
INSTANTIATE_TYPED_TEST_SUITE_P(BoundStream, StreamContract, ::testing::Types<BoundedWindowTraits>);
}  // namespace TestSupport

namespace {

// Each byte holds its index, and the stream is left positioned at its end after the write.
std::shared_ptr<MemoryStream> Hundred() {
  auto stream = std::make_shared<MemoryStream>();
  Bytes bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  stream->Write(bytes);
  return stream;
}

TEST(BoundStream, ABoundedWindowReadsItsRangeOnly) {
  auto base = Hundred();
  BoundStream window(base, 10, 20, true);
  EXPECT_EQ(window.Length(), 10);
  Bytes buffer(50);
  // The request for 50 is cut to the 10 bytes left, which are base bytes 10 to 19.
  EXPECT_EQ(window.Read(buffer, 0, 50), 10);
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(buffer[9], 19);
  EXPECT_EQ(window.Read(buffer, 0, 50), 0);
  EXPECT_EQ(window.Position(), 10);

  // The base is repositioned before each read, so windows can share it.
  BoundStream other(base, 50, 60, true);
  // Each read first moves the shared base to its own window's place: 50, then 12, then 51.
  window.SetPosition(2);
  EXPECT_EQ(other.ReadByte(), 50);
  EXPECT_EQ(window.ReadByte(), 12);
  EXPECT_EQ(other.ReadByte(), 51);
}

TEST(BoundStream, AnOpenWindowReportsTheBaseLengthUntilAReadMeetsTheEnd) {
  auto base = Hundred();
  BoundStream window(base, 30, -1, true);
  EXPECT_EQ(window.EndBoundary(), -1);
  // Base length 100 minus start 30.
  EXPECT_EQ(window.Length(), 70);
  window.SetPosition(60);
  Bytes buffer(20);
  // From position 60 (base 90) only 10 bytes remain; the read returns them without meeting the
  // end.
  EXPECT_EQ(window.Read(buffer, 0, 20), 10);
  EXPECT_EQ(window.Length(), 70);
  // This empty result sets eos_, so Length then reports the position, 70, even after the base
  // grows to 120.
  EXPECT_EQ(window.Read(buffer, 0, 20), 0);
  base->SetLength(120);
  EXPECT_EQ(window.Length(), 70) << "after the end was met, the position";
  // Seeking back clears the end flag.
  EXPECT_EQ(window.Seek(-5, SeekOrigin::End), 65);
  EXPECT_EQ(window.Length(), 90);
  // An empty read is not the end.
  BoundStream fresh(base, 30, -1, true);
  EXPECT_EQ(fresh.Read(buffer, 0, 0), 0);
  EXPECT_EQ(fresh.Length(), 90);
}

TEST(BoundStream, WritesStayInsideABoundedWindow) {
  auto base = Hundred();
  BoundStream window(base, 10, 20, true);
  const Bytes five(5, 0xAB);
  window.SetPosition(6);
  // 6 + 5 = 11 passes the window length of 10, so nothing is written and the position stays.
  EXPECT_TRUE(Raises({"System.IO.IOException", "I/O error occurred."}, [&] { window.Write(five); }));
  EXPECT_EQ(window.Position(), 6);
  EXPECT_EQ(base->ToArray()[16], 16) << "nothing written";
  window.SetPosition(5);
  // 5 + 5 fills the window exactly; base byte 19 gets the last byte, and the full window then
  // reads 0.
  window.Write(five);
  EXPECT_EQ(base->ToArray()[19], 0xAB);
  Bytes one(1);
  EXPECT_EQ(window.Read(one), 0) << "full";

  // An open window extends its base.
  BoundStream open(base, 90, -1, true);
  // An open window seeks the base to its end, 100, so the write appends and grows the base.
  open.Seek(0, SeekOrigin::End);
  open.Write(five);
  EXPECT_EQ(base->Length(), 105);
}

TEST(BoundStream, SeeksWithinTheWindow) {
  auto base = Hundred();
  BoundStream window(base, 10, 20, true);
  EXPECT_EQ(window.Seek(0, SeekOrigin::End), 10) << "offset 0 from the end is the window's end";
  EXPECT_EQ(window.Seek(-10, SeekOrigin::End), 0);
  EXPECT_EQ(window.Seek(4, SeekOrigin::Current), 4);
  // Begin 11 is base 21, past the end at 20; End with offset 1 goes to the base and also lands
  // past it.
  EXPECT_TRUE(Raises(kSeekBeyondEnd, [&] { window.Seek(11, SeekOrigin::Begin); }));
  EXPECT_TRUE(Raises(kSeekBeyondEnd, [&] { window.Seek(1, SeekOrigin::End); }));
  // 10 + 4 - 5 = 9 lies before the start at 10; the failed seeks leave the position at 4.
  EXPECT_TRUE(Raises(kSeekBeforeBegin, [&] { window.Seek(-5, SeekOrigin::Current); }));
  EXPECT_EQ(window.Position(), 4);

  // Over a pipe the window reads on from where the pipe is, up to its end boundary.
  auto pipe = std::make_shared<TestSupport::NonSeekableStream>(Hundred());
  // Hundred leaves the base at its end, so it is rewound through the wrapper's inner stream.
  pipe->Inner().SetPosition(0);
  BoundStream unseekable(pipe, 0, 5, true);
  EXPECT_TRUE(Raises({"System.NotSupportedException", "The stream does not support seeking"},
                     [&] { unseekable.Seek(0, SeekOrigin::Begin); }));
  Bytes buffer(10);
  // No repositioning happens, but the bound still cuts the first read to 5 and the next to 0.
  EXPECT_EQ(unseekable.Read(buffer, 0, 10), 5);
  EXPECT_EQ(buffer[4], 4);
  EXPECT_EQ(unseekable.Read(buffer, 0, 10), 0);
}

TEST(BoundStream, SetLengthMovesTheWindowsEnd) {
  auto base = Hundred();
  BoundStream window(base, 10, 20, true);
  // The end moves from 20 to 15 without touching the base.
  window.SetLength(5);
  EXPECT_EQ(window.EndBoundary(), 15);
  EXPECT_EQ(window.Length(), 5);
  // 10 + 100 = 110 lies past the 100-byte base, so the base is lengthened.
  window.SetLength(100);
  EXPECT_EQ(window.EndBoundary(), 110);
  EXPECT_EQ(base->Length(), 110) << "the base grows to hold the window";
  BoundStream open(base, 10, -1, true);
  // 10 + 20 = 30 fits in the 110-byte base, so only the end changes.
  open.SetLength(20);
  EXPECT_EQ(open.EndBoundary(), 30) << "an open window becomes bounded";
  EXPECT_EQ(base->Length(), 110);
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(kRange, "value")},
                     [&] { window.SetLength(-1); }));
}

TEST(BoundStream, ChecksItsArgumentsAndDisposesTheBaseUnlessLeftOpen) {
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter(Platform::Wordings::ArgumentNull, "baseStream")},
                     [] { BoundStream window(nullptr, 0, 0, true); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(kRange, "startBoundary")},
                     [] { BoundStream window(Hundred(), -1, 0, true); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(kRange, "endBoundary")},
                     [] { BoundStream window(Hundred(), 5, 4, true); }));
  EXPECT_EQ(BoundStream(Hundred(), 5, -7, true).EndBoundary(), -1);

  auto kept = Hundred();
  // An explicit Dispose with leaveOpen true leaves the base readable; with false it disposes the
  // base.
  BoundStream(kept, 0, 10, true).Dispose();
  EXPECT_TRUE(kept->CanRead());
  auto closed = Hundred();
  BoundStream(closed, 0, 10, false).Dispose();
  EXPECT_FALSE(closed->CanRead());
  auto dropped = Hundred();
  { BoundStream window(dropped, 0, 10, false); }
  EXPECT_TRUE(dropped->CanRead()) << "a destructor disposes nothing";
}

}  // namespace
