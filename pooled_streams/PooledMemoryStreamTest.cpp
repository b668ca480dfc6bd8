/*
 * Tests PooledMemoryStream in three ways. It runs the shared StreamContract suite once in block
 * mode and once in large-buffer mode. Focused tests then cover the move from blocks into one large
 * buffer, position limits, reads that leave the position alone, copying, argument checks,
 * disposal, formatting, capacity limits and arithmetic edge cases. Further tests check that reused
 * pool memory never shows through, and that the manager's events fire in order. Most tests use the
 * ReaderPoolStream fixture, whose manager these tests expect to hand out 1024-byte blocks and 1
 * MiB large buffers. Pool counters are read after each step to prove that memory went back.
 */
#include "pooled_streams/PooledMemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CancellationToken.h"
#include "platform/Guid.h"
#include "platform/MemoryStream.h"
#include "platform/Wordings.h"
#include "pooled_streams/PooledMemoryStreamManager.h"
#include "testing/ExpectedError.h"
#include "testing/FakeEnvironment.h"
#include "testing/PooledStreamFixtures.h"
#include "testing/StreamContract.h"

namespace {

using Platform::Bytes;
using Platform::Guid;
using Platform::SeekOrigin;
using PooledStreams::PooledMemoryStream;
using PooledStreams::PooledMemoryStreamManager;
using TestSupport::ContractPattern;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;
using Options = PooledMemoryStreamManager::Options;

// The size of the large buffer that 3000 bytes of 1024-byte blocks are expected to move into.
constexpr int64_t kMiB = 1048576;
// A fixed id lets disposed messages and ToString output be matched as exact text.
const Guid kId(0x01234567, 0x89ab, 0xcdef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef);

// Builds the exact ObjectDisposedException text for kId and the given tag.
std::string DisposedMessage(const std::string& tag) {
  return "Cannot access a disposed object.\nObject name: 'The stream with Id 01234567-89ab-cdef-0123-456789abcdef "
         "and Tag " +
         tag + " is disposed.'.";
}

// A manager with small blocks and 1 KiB linear classes up to 64 KiB, so tests cross block edges and
// large buffers grow through several classes.
std::shared_ptr<PooledMemoryStreamManager> SmallManager(int32_t blockSize, bool eager = true) {
  auto options = std::make_shared<Options>();
  options->BlockSize = blockSize;
  options->LargeBufferMultiple = 1024;
  options->MaximumBufferSize = 65536;
  // Eager mode is the default, so blocks go back to the pool as soon as a stream leaves them.
  options->ReturnBuffersEagerly = eager;
  return std::make_shared<PooledMemoryStreamManager>(options);
}

// ---- The stream contract, in both modes ----------------------------------------------------------

TestSupport::StreamContractProfile PooledProfile() {
  TestSupport::StreamContractProfile profile;
  profile.texts = {
      {"System.ArgumentOutOfRangeException", WithParameter("offset cannot be negative.", "offset")},
      {"System.ArgumentOutOfRangeException", WithParameter("count cannot be negative.", "count")},
      {"System.ArgumentException", "buffer length must be at least offset + count."},
      {"System.ArgumentOutOfRangeException", WithParameter("offset must be in the range of 0 - buffer.Length-1.", "offset")},
      {"System.ArgumentOutOfRangeException", WithParameter("count must be non-negative.", "count")},
      {"System.ArgumentException", Platform::Wordings::InvalidOffLen},
      {"System.IO.IOException", "Seek before beginning."},
      {"System.ArgumentException", WithParameter("Invalid seek origin.", "loc")},
      {"System.ArgumentOutOfRangeException", WithParameter("value must be non-negative.", "value")},
      {},
      {"System.ObjectDisposedException", DisposedMessage("contract")},
  };
  profile.disposed.flushAnswers = true;
  return profile;
}

// Blocks of 16 bytes: the 10-byte pattern and every growth of the suite cross block edges.
struct BlockModeTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    // Writes the content and then rewinds, so the contract starts at position 0 with the content
    // present.
    auto stream = std::make_unique<PooledMemoryStream>(manager, kId, "contract");
    stream->Write(content);
    stream->SetPosition(0);
    return stream;
  }
  static TestSupport::StreamContractProfile Profile() { return PooledProfile(); }
  std::shared_ptr<PooledMemoryStreamManager> manager = SmallManager(16);
};

// Blocks of 4 bytes, converted to one large buffer before the suite starts.
struct LargeBufferModeTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    auto stream = std::make_unique<PooledMemoryStream>(manager, kId, "contract");
    stream->Write(content);
    // With 4-byte blocks, more than four bytes means several blocks, and calling GetBuffer inside
    // the check itself moves them into a 1024-byte large buffer, the first class of SmallManager.
    // Content of four bytes or fewer fits one block and stays in block mode.
    if (content.size() > 4) {
      EXPECT_EQ(stream->GetBuffer().size(), 1024u);
    }
    stream->SetPosition(0);
    return stream;
  }
  static TestSupport::StreamContractProfile Profile() { return PooledProfile(); }
  std::shared_ptr<PooledMemoryStreamManager> manager = SmallManager(4);
};

}  // namespace

namespace TestSupport {
// The two instantiations run the same typed suite, differing only in the traits used to open a
// stream.
INSTANTIATE_TYPED_TEST_SUITE_P(PooledMemoryStreamBlocks, StreamContract, ::testing::Types<BlockModeTraits>);
INSTANTIATE_TYPED_TEST_SUITE_P(PooledMemoryStreamLargeBuffer, StreamContract, ::testing::Types<LargeBufferModeTraits>);
}  // namespace TestSupport

namespace {

// ---- Blocks, large buffers and positions ---------------------------------------------------------

class ReaderPoolStream : public ::testing::Test {
 protected:
  // The options stay shared with the manager, so later tests change them through pool.options and
  // the manager sees the change.
  TestSupport::ReaderPoolSetup pool = TestSupport::MessageReaderPool();
  // Declared after pool, so it binds to a manager that has already been created.
  PooledMemoryStreamManager& manager = *pool.manager;
};

TEST_F(ReaderPoolStream, NewStreamHoldsOneBlock) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  // An initial capacity of 0 still takes one 1024-byte block.
  EXPECT_EQ(stream.Capacity64(), 1024);
  EXPECT_EQ(stream.Capacity(), 1024);
  EXPECT_EQ(stream.Length(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(manager.SmallPoolInUseSize(), 1024);
}

TEST_F(ReaderPoolStream, GetBufferMovesSeveralBlocksIntoOneLargeBufferAndReturnsThem) {
  const Bytes content = ContractPattern(3000);
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(content);
  // 3000 bytes need ceil(3000 / 1024) = 3 blocks.
  EXPECT_EQ(stream.Capacity64(), 3 * 1024);
  EXPECT_EQ(stream.Length(), 3000);
  EXPECT_EQ(stream.Position(), 3000);

  std::span<uint8_t> buffer = stream.GetBuffer();
  // Several blocks cannot be one span, so GetBuffer copies them into one large buffer; 3000 bytes
  // round up to the 1 MiB class.
  ASSERT_EQ(buffer.size(), static_cast<size_t>(kMiB));
  EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
  EXPECT_EQ(stream.Capacity64(), kMiB);
  EXPECT_EQ(manager.SmallBlocksFree(), 3) << "eager return puts the blocks back at once";
  EXPECT_EQ(manager.SmallPoolInUseSize(), 0);
  EXPECT_EQ(manager.LargePoolInUseSize(), kMiB);
  // A second call hands out the same buffer and converts nothing again.
  EXPECT_EQ(stream.GetBuffer().data(), buffer.data()) << "the large buffer stays";

  stream.Dispose();
  // Dispose returns the large buffer, which then appears in the free count.
  EXPECT_EQ(manager.LargePoolInUseSize(), 0);
  EXPECT_EQ(manager.LargeBuffersFree(), 1);
}

TEST_F(ReaderPoolStream, GetBufferOfOneBlockIsThatBlockAndWritingMoreStaysInBlocks) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(ContractPattern(100));
  std::span<uint8_t> block = stream.GetBuffer();
  // With a single block, GetBuffer hands out that block itself and takes no large buffer.
  EXPECT_EQ(block.size(), 1024u);
  EXPECT_EQ(block[99], ContractPattern(100)[99]);
  EXPECT_EQ(manager.LargePoolInUseSize(), 0);

  stream.Write(ContractPattern(2000));
  // The first write leaves the position at 100, so the next 2000 bytes end at 2100, which needs
  // three blocks. The stream stays in block mode.
  EXPECT_EQ(stream.Capacity64(), 3 * 1024);
  EXPECT_EQ(manager.SmallPoolInUseSize(), 3 * 1024);
  EXPECT_EQ(manager.LargePoolInUseSize(), 0);
}

TEST_F(ReaderPoolStream, SetLengthClipsThePositionAndKeepsTheMemory) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(ContractPattern(3000));
  // Shrinking below the position pulls the position down to the new length, while all three blocks
  // stay held.
  stream.SetLength(100);
  EXPECT_EQ(stream.Length(), 100);
  EXPECT_EQ(stream.Position(), 100);
  EXPECT_EQ(stream.Capacity64(), 3 * 1024);
  stream.SetPosition(50);
  stream.SetLength(80);
  // A position of 50 is below the new length of 80, so it is kept.
  EXPECT_EQ(stream.Position(), 50);
}

TEST_F(ReaderPoolStream, PositionIsFreeInBlocksAndBoundedInALargeBuffer) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(ContractPattern(3000));
  // In block mode, a position far past the end costs no memory. Reads there return -1 or 0 and
  // leave the position where it is.
  stream.SetPosition(int64_t{1} << 40);
  EXPECT_EQ(stream.ReadByte(), -1);
  Bytes buffer(4);
  EXPECT_EQ(stream.Read(buffer), 0);
  EXPECT_EQ(stream.Position(), int64_t{1} << 40);

  stream.GetBuffer();
  // After conversion this value is the highest allowed position; one more is refused, and the
  // position is unchanged.
  stream.SetPosition(2147483591);
  EXPECT_TRUE(Raises({"System.InvalidOperationException",
                      "Once the stream is converted to a single large buffer, position cannot be set past 2147483591."},
                     [&] { stream.SetPosition(2147483592); }));
  EXPECT_EQ(stream.Position(), 2147483591);
  // Seek reaches 3·2^32 even though SetPosition is bounded in this mode.
  EXPECT_EQ(stream.Seek(int64_t{3} << 32, SeekOrigin::Begin), int64_t{3} << 32) << "Seek has no such limit";
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter("value must be non-negative.", "value")},
                     [&] { stream.SetPosition(-1); }));
}

TEST_F(ReaderPoolStream, SafeReadsAdvanceTheCallersPositionOnly) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  const Bytes content = ContractPattern(2050);
  stream.Write(content);
  int64_t position = 1020;
  Bytes buffer(10);
  // Reading from 1020 for 8 bytes crosses the block edge at 1024. Only the caller's variable moves
  // to 1028; the stream stays at 2050, the end of the write.
  EXPECT_EQ(stream.SafeRead(buffer, 2, 8, position), 8);
  EXPECT_EQ(position, 1028);
  EXPECT_TRUE(std::equal(buffer.begin() + 2, buffer.end(), content.begin() + 1020));
  EXPECT_EQ(stream.SafeReadByte(position), content[1028]);
  EXPECT_EQ(position, 1029);
  EXPECT_EQ(stream.Position(), 2050);
  position = 2050;
  // At the length, SafeReadByte gives -1 and SafeRead gives 0.
  EXPECT_EQ(stream.SafeReadByte(position), -1);
  EXPECT_EQ(stream.SafeRead(buffer, 0, 10, position), 0);
}

TEST_F(ReaderPoolStream, CopyToLeavesThePositionAndCopyToAsyncMovesItToTheEnd) {
  const Bytes content = ContractPattern(2500);
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(content);
  stream.SetPosition(3);
  const Bytes rest(content.begin() + 3, content.end());

  Platform::MemoryStream copied;
  // The buffer size of 1 forces many small copies; CopyTo copies from position 3 to the end and
  // then puts the position back.
  stream.CopyTo(copied, 1);
  EXPECT_EQ(copied.ToArray(), rest);
  EXPECT_EQ(stream.Position(), 3);

  Platform::MemoryStream asyncCopied;
  // Unlike CopyTo, CopyToAsync leaves the position at the end, 2500.
  stream.CopyToAsync(&asyncCopied, 1);
  EXPECT_EQ(asyncCopied.ToArray(), rest);
  EXPECT_EQ(stream.Position(), 2500);

  // Canceled: the position has moved already, nothing is written.
  stream.SetPosition(0);
  Platform::CancellationTokenSource source;
  source.Cancel();
  Platform::MemoryStream canceled;
  // The token is already canceled, so the call raises, yet the position has already moved to the
  // end.
  EXPECT_TRUE(Raises({"System.OperationCanceledException", "The operation was canceled."},
                     [&] { stream.CopyToAsync(&canceled, 1, source.Token()); }));
  EXPECT_EQ(canceled.Length(), 0);
  EXPECT_EQ(stream.Position(), 2500);

  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "destination")},
                     [&] { stream.CopyToAsync(nullptr); }));
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "stream")},
                     [&] { stream.WriteTo(nullptr, 0, 1); }));
  // Each case breaks a rule: a negative offset, 2000 + 501 = 2501 past the length of 2500, and a
  // count of INT64_MAX whose sum with the offset overflows.
  const ExpectedError outside{"System.ArgumentOutOfRangeException",
                              "offset must not be negative and offset + count must not exceed the length of the stream."};
  EXPECT_TRUE(Raises(outside, [&] { stream.WriteTo(&copied, -1, 1); }));
  EXPECT_TRUE(Raises(outside, [&] { stream.WriteTo(&copied, 2000, 501); }));
  EXPECT_TRUE(Raises(outside, [&] { stream.WriteTo(&copied, 1, INT64_MAX); }));

  // An empty stream returns at once and keeps its position.
  PooledMemoryStream empty(pool.manager, kId, "t", 0);
  empty.SetPosition(5);
  Platform::MemoryStream nothing;
  // The position of 5 lies past the length of 0, so there is nothing to copy.
  empty.CopyToAsync(&nothing);
  EXPECT_EQ(empty.Position(), 5);
  EXPECT_EQ(nothing.Length(), 0);
}

TEST_F(ReaderPoolStream, CopyingIntoItselfAppendsTheRange) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  const Bytes content = ContractPattern(1500);
  stream.Write(content);
  stream.GetBuffer();  // a large buffer that the self-copy would replace if it grew past it
  stream.SetPosition(0);
  // Copies the 1500 bytes from position 0 and appends them at the end, giving 3000 bytes.
  stream.CopyToAsync(&stream);
  Bytes doubled = content;
  doubled.insert(doubled.end(), content.begin(), content.end());
  EXPECT_EQ(stream.ToArray(), doubled);
}

TEST_F(ReaderPoolStream, WriteChecksItsArgumentsBeforeChangingAnything) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  const Bytes ten(10, 1);
  // An offset of 2 plus a count of 9 needs 11 bytes from a 10-byte array, so the write raises
  // before the length or position change.
  EXPECT_TRUE(Raises({"System.ArgumentException", Platform::Wordings::InvalidOffLen},
                     [&] { stream.Write(ten, 2, 9); }));
  EXPECT_EQ(stream.Length(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST_F(ReaderPoolStream, ToArrayReportsBeforeRefusing) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(ContractPattern(3000));
  std::vector<int64_t> lengths;
  // The connection detaches the handler when it goes out of scope.
  Platform::ScopedEventConnection connection = manager.StreamConvertedToArray().Add(
      [&](const PooledMemoryStreamManager&, const PooledStreams::StreamConvertedToArrayEventArgs& args) {
        lengths.push_back(args.length);
      });
  EXPECT_EQ(stream.ToArray(), ContractPattern(3000));
  EXPECT_EQ(stream.Capacity64(), 3 * 1024) << "ToArray does not convert the stream";

  // The option is read at call time; the event still fires before the refusal, so two lengths of
  // 3000 are recorded.
  pool.options->RejectToArray = true;
  EXPECT_TRUE(Raises({"System.NotSupportedException",
                      "The underlying PooledMemoryStreamManager is configured to not allow calls to ToArray."},
                     [&] { stream.ToArray(); }));
  EXPECT_EQ(lengths, (std::vector<int64_t>{3000, 3000}));
}

TEST_F(ReaderPoolStream, TryGetBufferGivesTheContent) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(ContractPattern(3000));
  std::span<uint8_t> segment;
  // The segment covers exactly the 3000 bytes of content, not the whole capacity.
  ASSERT_TRUE(stream.TryGetBuffer(segment));
  EXPECT_EQ(Bytes(segment.begin(), segment.end()), ContractPattern(3000));
}

TEST_F(ReaderPoolStream, DisposedStreamNamesItselfAndAnswersOnlyItsTests) {
  // Runs once with a tag and once with none; a missing tag shows as empty text in the message.
  for (const PooledStreams::StreamTag& tag : {PooledStreams::StreamTag("attachment"), PooledStreams::StreamTag()}) {
    PooledMemoryStream stream(pool.manager, kId, tag, 0);
    stream.Dispose();
    // A second Dispose does not raise.
    stream.Dispose();
    EXPECT_FALSE(stream.CanRead());
    EXPECT_FALSE(stream.CanTimeout());
    const ExpectedError disposed{"System.ObjectDisposedException", DisposedMessage(tag.value_or(""))};
    EXPECT_TRUE(Raises(disposed, [&] { stream.ThrowDisposedException(); }));
    EXPECT_TRUE(Raises(disposed, [&] { stream.GetBuffer(); }));
    EXPECT_TRUE(Raises(disposed, [&] { stream.ToArray(); }));
    EXPECT_TRUE(Raises(disposed, [&] { stream.Capacity64(); }));
    EXPECT_TRUE(Raises(disposed, [&] { stream.CopyToAsync(nullptr); }));
  }
  // Both disposed streams gave their blocks back.
  EXPECT_EQ(manager.SmallPoolInUseSize(), 0);
}

TEST_F(ReaderPoolStream, ToStringGroupsTheLengthUnderTheCurrentCulture) {
  PooledMemoryStream stream(pool.manager, kId, "body", 0);
  stream.SetLength(1234567);
  struct Case {
    const char* lang;
    const char* length;
  };
  // Without LANG the grouping uses commas; with de_DE.UTF-8 it uses dots.
  for (const Case& c : {Case{nullptr, "1,234,567"}, Case{"de_DE.UTF-8", "1.234.567"}}) {
    SCOPED_TRACE(c.length);
    auto environment = std::make_shared<TestSupport::FakeEnvironment>();
    if (c.lang != nullptr) environment->SetVariable("LANG", c.lang);
    // Installs the fake environment only for this loop pass.
    TestSupport::ScopedEnvironmentSource installed(environment);
    EXPECT_EQ(stream.ToString(),
              std::string("Id = 01234567-89ab-cdef-0123-456789abcdef, Tag = body, Length = ") + c.length + " bytes");
  }
  stream.Dispose();
  // A disposed stream reports "Final Length" and, under an empty environment, groups with commas.
  TestSupport::ScopedEnvironmentSource invariant(std::make_shared<TestSupport::FakeEnvironment>());
  EXPECT_EQ(stream.ToString(),
            "Disposed: Id = 01234567-89ab-cdef-0123-456789abcdef, Tag = body, Final Length: 1,234,567 bytes");
  PooledMemoryStream untagged(pool.manager, kId, std::nullopt, 0);
  // A nullopt tag prints as an empty Tag field.
  EXPECT_EQ(untagged.ToString(), "Id = 01234567-89ab-cdef-0123-456789abcdef, Tag = , Length = 0 bytes");
}

TEST_F(ReaderPoolStream, CapacityLimitIsReportedAndRefused) {
  // 4096 is four blocks of 1024.
  pool.options->StreamCapacityLimit = 4096;
  std::vector<PooledStreams::StreamOverCapacityEventArgs> reports;
  Platform::ScopedEventConnection connection = manager.StreamOverCapacity().Add(
      [&](const PooledMemoryStreamManager&, const PooledStreams::StreamOverCapacityEventArgs& args) {
        reports.push_back(args);
      });
  EXPECT_TRUE(Raises({"System.OutOfMemoryException", "Requested capacity is too large: 5000. Limit is 4096."},
                     [&] { PooledMemoryStream stream(pool.manager, kId, "big", 5000); }));
  EXPECT_EQ(manager.SmallPoolInUseSize(), 0);

  PooledMemoryStream stream(pool.manager, kId, "big", 4096);
  stream.Write(ContractPattern(4000));
  // 4000 + 100 = 4100 > 4096, so the write is refused and the length and capacity stay as they
  // were.
  EXPECT_TRUE(Raises({"System.OutOfMemoryException", "Requested capacity is too large: 4100. Limit is 4096."},
                     [&] { stream.Write(ContractPattern(100)); }));
  EXPECT_EQ(stream.Length(), 4000);
  EXPECT_EQ(stream.Capacity64(), 4096);
  // One report comes from the constructor and one from the write.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].requestedCapacity, 5000);
  EXPECT_EQ(reports[0].maximumCapacity, 4096);
  EXPECT_EQ(reports[0].tag, "big");
  EXPECT_EQ(reports[1].requestedCapacity, 4100);
}

TEST_F(ReaderPoolStream, StreamRefusesBlocksOfAChangedBlockSize) {
  PooledMemoryStream stream(pool.manager, kId, "t", 0);
  stream.Write(ContractPattern(1000));
  // The next write needs a second block (1000 + 100 = 1100 > 1024); the manager now gives a block
  // of the new size, which the stream refuses and returns.
  pool.options->BlockSize = 2048;
  EXPECT_TRUE(Raises({"System.InvalidOperationException",
                      "BlockSize changed while the stream held blocks of the former size."},
                     [&] { stream.Write(ContractPattern(100)); }));
  EXPECT_EQ(stream.Capacity64(), 1024);
  EXPECT_EQ(stream.ToArray(), ContractPattern(1000));
  EXPECT_EQ(manager.SmallPoolInUseSize(), 1024) << "the refused block went back";
  // Restored before Dispose, so the stream's 1024-byte blocks go back to the pool.
  pool.options->BlockSize = 1024;
  stream.Dispose();
  EXPECT_EQ(manager.SmallPoolInUseSize(), 0);
}

// ---- Arithmetic at the edges --------------------------------------------------------------------

struct Snapshot {
  // Pairs the stream's own state with the manager's four pool counters.
  int64_t length, position, capacity, smallInUse, smallFree, largeInUse, largeFree;
  // Defaulted equality compares all seven fields.
  bool operator==(const Snapshot&) const = default;
};

// Reads the counters from the stream's own manager.
Snapshot Take(PooledMemoryStream& stream) {
  const PooledMemoryStreamManager& manager = *stream.Manager();
  return {stream.Length(),
          stream.Position(),
          stream.Capacity64(),
          manager.SmallPoolInUseSize(),
          manager.SmallPoolFreeSize(),
          manager.LargePoolInUseSize(),
          manager.LargePoolFreeSize()};
}

TEST_F(ReaderPoolStream, ArithmeticEdgesLeaveStreamAndCountersAsTheyWere) {
  const ExpectedError seekBefore{"System.IO.IOException", "Seek before beginning."};
  const ExpectedError tooLong{"System.IO.IOException", "Stream was too long."};
  const ExpectedError negativePosition{"System.ArgumentOutOfRangeException",
                                       WithParameter(Platform::Wordings::NeedNonNegative, "position")};
  Bytes ten(10, 0x5A);
  Platform::MemoryStream sink;
  struct Case {
    const char* name;
    std::function<void(PooledMemoryStream&)> prepare;
    std::function<void(PooledMemoryStream&)> action;
    std::optional<ExpectedError> error;  // none: the action succeeds and changes nothing
  };
  // Each case prepares a stream, takes a snapshot, runs the action, and requires the stream and
  // the counters to match the snapshot afterwards, whether or not the action raised.
  const Case cases[] = {
      {"Seek past INT64_MAX from the position", [](auto& s) { s.SetPosition(2); },
       [](auto& s) { s.Seek(INT64_MAX, SeekOrigin::Current); }, seekBefore},
      {"Seek past INT64_MAX from the end", [](auto&) {}, [](auto& s) { s.Seek(INT64_MAX, SeekOrigin::End); },
       seekBefore},
      {"Seek below INT64_MIN", [](auto& s) { s.SetPosition(2); },
       [](auto& s) { s.Seek(INT64_MIN, SeekOrigin::Current); }, seekBefore},
      {"2 bytes at 2^63 - 2", [](auto& s) { s.Seek(INT64_MAX - 1, SeekOrigin::Begin); },
       [&](auto& s) { s.Write(std::span<const uint8_t>(ten).first(2)); }, tooLong},
      {"WriteByte at 2^63 - 1", [](auto& s) { s.Seek(INT64_MAX, SeekOrigin::Begin); },
       [](auto& s) { s.WriteByte(1); }, tooLong},
      {"SafeRead at offset 2^31 - 1",
       [](auto&) {},
       [&](auto& s) {
         int64_t position = 0;
         // An offset of INT32_MAX plus a count of 1 goes past the 10-byte array and is refused.
         s.SafeRead(ten, INT32_MAX, 1, position);
       },
       ExpectedError{"System.ArgumentException", "buffer length must be at least offset + count."}},
      {"Write with an offset past the array", [](auto&) {}, [&](auto& s) { s.Write(ten, 11, 0); },
       ExpectedError{"System.ArgumentException", Platform::Wordings::InvalidOffLen}},
      {"SafeRead at a negative position",
       [](auto&) {},
       [&](auto& s) {
         int64_t position = -1;
         // A negative starting position is refused under the parameter name position.
         s.SafeRead(ten, 0, 1, position);
       },
       negativePosition},
      {"SafeReadByte at a negative position",
       [](auto&) {},
       [](auto& s) {
         int64_t position = -1;
         s.SafeReadByte(position);
       },
       negativePosition},
      {"CopyTo past the end", [](auto& s) { s.SetPosition(5000); }, [&](auto& s) { s.CopyTo(sink); }, std::nullopt},
      {"CopyToAsync past the end", [](auto& s) { s.SetPosition(5000); },
       [&](auto& s) {
         s.CopyToAsync(&sink);
         // CopyToAsync leaves the position at the end (3000), so it is put back to 5000 to keep
         // the snapshot equal.
         s.SetPosition(5000);
       },
       std::nullopt},
      {"WriteTo with a negative count", [](auto& s) { s.SetPosition(5000); },
       [&](auto& s) { s.WriteTo(&sink, s.Position(), s.Length() - s.Position()); }, std::nullopt},
  };
  // Each case runs once in block mode and once after conversion to a large buffer.
  for (bool large : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (large ? " (large buffer)" : " (blocks)"));
      PooledMemoryStream stream(pool.manager, kId, "edge", 0);
      stream.Write(ContractPattern(3000));
      if (large) stream.GetBuffer();
      c.prepare(stream);
      const Snapshot before = Take(stream);
      if (c.error) {
        EXPECT_TRUE(Raises(*c.error, [&] { c.action(stream); }));
      } else {
        c.action(stream);
      }
      // The snapshot is compared even when the action succeeded.
      EXPECT_TRUE(Take(stream) == before);
      EXPECT_EQ(stream.ToArray(), ContractPattern(3000));
      // The sink is shared by all cases and must stay empty, since every copy starts at or past
      // the end.
      EXPECT_EQ(sink.Length(), 0);
    }
  }
}

// ---- Reused memory never shows through -----------------------------------------------------------

class DirtyPoolStream : public ReaderPoolStream {
 protected:
  // Fills the small pool and the 1 MiB and 2 MiB pools with memory holding 0xAB.
  void SetUp() override {
    // Takes 100 blocks, fills each with 0xAB and returns them, so any later block reused without
    // zeroing shows the marker.
    std::vector<Bytes> blocks;
    for (int i = 0; i < 100; ++i) {
      blocks.push_back(manager.GetBlock());
      blocks.back().assign(1024, 0xAB);
    }
    manager.ReturnBlocks(blocks, kId, {});
    std::vector<Bytes> buffers;
    for (int64_t size : {kMiB, kMiB, 2 * kMiB, 2 * kMiB}) {
      // Two buffers each of 1 MiB and 2 MiB, also filled with 0xAB before they go back to the
      // pool.
      buffers.push_back(manager.GetLargeBuffer(size, kId, {}));
      buffers.back().assign(buffers.back().size(), 0xAB);
    }
    for (Bytes& buffer : buffers) manager.ReturnLargeBuffer(std::move(buffer), kId, {});
    ASSERT_EQ(manager.SmallBlocksFree(), 100);
    ASSERT_EQ(manager.LargeBuffersFree(), 4);
  }

  // Content that never holds the pool's 0xAB.
  static Bytes Written(size_t size) {
    Bytes bytes = ContractPattern(size);
    // Swapping 0xAB for 0xAC means any 0xAB found later can only have come from the pool.
    std::replace(bytes.begin(), bytes.end(), uint8_t{0xAB}, uint8_t{0xAC});
    return bytes;
  }

  static bool Clean(std::span<const uint8_t> bytes) { return std::find(bytes.begin(), bytes.end(), 0xAB) == bytes.end(); }

  static Bytes ReadAll(PooledMemoryStream& stream) {
    stream.SetPosition(0);
    Bytes all(static_cast<size_t>(stream.Length()));
    // Reads the whole length from position 0.
    stream.ReadExactly(all);
    return all;
  }
};

TEST_F(DirtyPoolStream, WritePastTheEndReadsZerosInTheGap) {
  PooledMemoryStream stream(pool.manager, kId, "gap", 0);
  // Writing at 5000 leaves a gap from 0 to 4999, made of reused 0xAB blocks, that must read back
  // as zeros.
  stream.SetPosition(5000);
  stream.WriteByte(7);
  Bytes expected(5001, 0);
  expected[5000] = 7;
  EXPECT_EQ(ReadAll(stream), expected);
  EXPECT_EQ(stream.ToArray(), expected);
  // GetBuffer moves the content into a reused large buffer, which must be clean even past Length.
  EXPECT_TRUE(Clean(stream.GetBuffer())) << "nor beyond Length, once in a large buffer";

  PooledMemoryStream second(pool.manager, kId, "gap", 0);
  second.SetPosition(3000);
  second.Write(Written(10));
  expected.assign(3000, 0);
  Bytes pattern = Written(10);
  expected.insert(expected.end(), pattern.begin(), pattern.end());
  EXPECT_EQ(ReadAll(second), expected);
}

TEST_F(DirtyPoolStream, SetLengthGrowthReadsZeros) {
  PooledMemoryStream stream(pool.manager, kId, "grow", 0);
  // Growing an empty stream to 2500 covers three dirty blocks, and all of it must read as zeros.
  stream.SetLength(2500);
  EXPECT_EQ(ReadAll(stream), Bytes(2500, 0));
  stream.SetPosition(0);
  stream.Write(Written(2500));
  // Shrinking to 10 and growing to 2600 must clear bytes 10 to 2599, which held earlier data.
  stream.SetLength(10);
  stream.SetLength(2600);
  Bytes expected = Written(10);
  expected.resize(2600, 0);
  EXPECT_EQ(ReadAll(stream), expected);
  EXPECT_EQ(stream.ToArray(), expected);

  // The same in a large buffer, growing into a bigger one.
  stream.GetBuffer();
  stream.SetLength(10);
  // 1 MiB + 100 does not fit the 1 MiB buffer, so the stream moves into a reused 2 MiB buffer.
  stream.SetLength(kMiB + 100);
  expected.resize(10);
  expected.resize(kMiB + 100, 0);
  EXPECT_EQ(stream.Capacity64(), 2 * kMiB);
  EXPECT_EQ(ReadAll(stream), expected);
  EXPECT_TRUE(Clean(stream.GetBuffer()));
}

TEST_F(DirtyPoolStream, GetBufferShowsOnlyThisStreamsBytes) {
  PooledMemoryStream one(pool.manager, kId, "one", 0);
  one.Write(Written(100));
  EXPECT_TRUE(Clean(one.GetBuffer())) << "a single block";

  PooledMemoryStream several(pool.manager, kId, "several", 0);
  several.Write(Written(3000));
  std::span<uint8_t> buffer = several.GetBuffer();
  EXPECT_TRUE(Clean(buffer));
  // Past the 3000 written bytes, the whole large buffer must read as zeros.
  EXPECT_EQ(Bytes(buffer.begin() + 3000, buffer.end()), Bytes(buffer.size() - 3000, 0));

  Bytes given(kMiB, 0xAB);
  // A caller's buffer full of 0xAB is adopted with length 0 and must still show only zeros.
  PooledMemoryStream adopted(pool.manager, kId, "adopted", 0, std::move(given));
  EXPECT_TRUE(Clean(adopted.GetBuffer())) << "a buffer given to the constructor";
  EXPECT_EQ(adopted.Length(), 0);
}

TEST_F(DirtyPoolStream, HugeRequestedSizeReservesAtMostTheCap) {
  std::vector<PooledStreams::StreamCreatedEventArgs> created;
  Platform::ScopedEventConnection connection = manager.StreamCreated().Add(
      [&](const PooledMemoryStreamManager&, const PooledStreams::StreamCreatedEventArgs& args) { created.push_back(args); });
  // A request of 2^62 is reported as requested, while only 1 MiB is reserved.
  PooledMemoryStream stream(pool.manager, kId, "declared", int64_t{1} << 62);
  EXPECT_LE(stream.Capacity64(), PooledMemoryStream::kMaximumReservation);
  EXPECT_EQ(PooledMemoryStream::kMaximumReservation, kMiB);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].requestedSize, int64_t{1} << 62);
  EXPECT_EQ(created[0].actualSize, kMiB);

  Bytes expected;
  // 768 × 4096 = 3 MiB, which grows the capacity to exactly 3 MiB, past the first reservation.
  for (int i = 0; i < 768; ++i) {  // 3 MiB in 4 KiB pieces
    Bytes piece = ContractPattern(4096, static_cast<uint8_t>(i));
    stream.Write(piece);
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(stream.Length(), 3 * kMiB);
  EXPECT_EQ(stream.Capacity64(), 3 * kMiB);
  EXPECT_EQ(ReadAll(stream), expected);
}

// ---- Notifications -------------------------------------------------------------------------------

TEST(PooledMemoryStreamNotifications, RecordTheLifeOfStreams) {
  auto options = std::make_shared<Options>();
  options->BlockSize = 1024;
  // Call-stack capture fills the stack fields checked at the end.
  options->CaptureCallStacks = true;
  options->ReturnBuffersEagerly = true;
  // The free small pool keeps at most one 1024-byte block, so converting the three blocks discards
  // part of them.
  options->MaximumSmallPoolFreeBytes = 1024;
  auto manager = std::make_shared<PooledMemoryStreamManager>(options);
  using M = PooledMemoryStreamManager;
  namespace P = PooledStreams;

  std::vector<std::string> log;
  std::vector<P::StreamDisposedEventArgs> disposals;
  P::StreamDoubleDisposedEventArgs doubleDisposed;
  P::StreamConvertedToArrayEventArgs toArray;
  std::vector<P::UsageReportEventArgs> usage;
  std::vector<Platform::ScopedEventConnection> connections;
  connections.push_back(manager->BlockCreated().Add([&](const M& sender, const P::BlockCreatedEventArgs& a) {
    // Every event names the manager itself as its sender.
    EXPECT_EQ(&sender, manager.get());
    log.push_back("BlockCreated " + std::to_string(a.smallPoolInUse));
  }));
  connections.push_back(manager->LargeBufferCreated().Add([&](const M&, const P::LargeBufferCreatedEventArgs& a) {
    log.push_back("LargeBufferCreated " + std::to_string(a.requiredSize) + (a.pooled ? " pooled" : " unpooled"));
  }));
  connections.push_back(manager->BufferDiscarded().Add([&](const M&, const P::BufferDiscardedEventArgs& a) {
    log.push_back("BufferDiscarded " + std::to_string(static_cast<int>(a.bufferType)) + " " +
                  std::to_string(static_cast<int>(a.reason)));
  }));
  connections.push_back(manager->StreamCreated().Add([&](const M&, const P::StreamCreatedEventArgs& a) {
    log.push_back("StreamCreated " + a.tag.value_or("-") + " " + std::to_string(a.requestedSize) + " " +
                  std::to_string(a.actualSize));
  }));
  connections.push_back(manager->StreamDisposed().Add([&](const M&, const P::StreamDisposedEventArgs& a) {
    log.push_back("StreamDisposed " + a.tag.value_or("-"));
    disposals.push_back(a);
  }));
  connections.push_back(manager->StreamDoubleDisposed().Add([&](const M&, const P::StreamDoubleDisposedEventArgs& a) {
    log.push_back("StreamDoubleDisposed " + a.tag.value_or("-"));
    doubleDisposed = a;
  }));
  connections.push_back(manager->StreamFinalized().Add([&](const M&, const P::StreamFinalizedEventArgs& a) {
    log.push_back("StreamFinalized " + a.tag.value_or("-") + (a.allocationStack ? " with stack" : ""));
  }));
  connections.push_back(manager->StreamLength().Add(
      [&](const M&, const P::StreamLengthEventArgs& a) { log.push_back("StreamLength " + std::to_string(a.length)); }));
  connections.push_back(manager->StreamConvertedToArray().Add([&](const M&, const P::StreamConvertedToArrayEventArgs& a) {
    log.push_back("StreamConvertedToArray " + std::to_string(a.length));
    toArray = a;
  }));
  connections.push_back(manager->StreamOverCapacity().Add([&](const M&, const P::StreamOverCapacityEventArgs& a) {
    log.push_back("StreamOverCapacity " + std::to_string(a.requestedCapacity) + " " +
                  std::to_string(a.maximumCapacity));
  }));
  connections.push_back(manager->UsageReport().Add([&](const M&, const P::UsageReportEventArgs& a) {
    log.push_back("UsageReport");
    usage.push_back(a);
  }));

  {
    PooledMemoryStream stream(manager, kId, "life", 0);
    stream.Write(ContractPattern(3000));
    stream.GetBuffer();
    stream.ToArray();
    stream.Dispose();
    stream.Dispose();
  }
  {
    // Never disposed, so leaving scope raises the finalized event, with the allocation stack,
    // ahead of its disposal events.
    PooledMemoryStream forgotten(manager, kId, std::nullopt, 10);
    // The limit is lowered after creation, so growing to 4096 is refused and reported.
    options->StreamCapacityLimit = 2048;
    EXPECT_THROW(forgotten.SetLength(4096), Platform::OutOfMemoryException);
  }
  // In expected order, the first block creation reports the small pool in use at 1024, 2048 and
  // 3072 bytes. Usage reports follow each creation and each disposal.
  const std::vector<std::string> expected = {
      "BlockCreated 1024",
      "StreamCreated life 0 1024",
      "UsageReport",
      "BlockCreated 2048",
      "BlockCreated 3072",
      "LargeBufferCreated 1048576 pooled",
      "BufferDiscarded 0 1",  // the small pool keeps one of the three blocks
      "StreamConvertedToArray 3000",
      "StreamDisposed life",
      "StreamLength 3000",
      "UsageReport",
      "StreamDoubleDisposed life",
      "StreamCreated - 10 1024",  // the block kept above is reused
      "UsageReport",
      "StreamOverCapacity 4096 2048",
      "StreamDisposed -",
      "StreamFinalized - with stack",
      "StreamLength 0",
      "UsageReport",
  };
  EXPECT_EQ(log, expected);

  ASSERT_EQ(disposals.size(), 2u);
  const P::StreamDisposedEventArgs& disposed = disposals[0];
  EXPECT_EQ(disposed.id, kId);
  ASSERT_TRUE(disposed.allocationStack && disposed.disposeStack);
  // The captured allocation stack includes the stream's constructor.
  EXPECT_NE(disposed.allocationStack->find("PooledMemoryStream"), std::string::npos) << *disposed.allocationStack;
  EXPECT_GE(disposed.lifetime.Ticks(), 0);
  // The double-dispose event repeats the first disposal's stack and adds the second one.
  EXPECT_EQ(doubleDisposed.disposeStack1, disposed.disposeStack);
  EXPECT_TRUE(doubleDisposed.disposeStack2.has_value());
  EXPECT_TRUE(toArray.stack.has_value());
  ASSERT_EQ(usage.size(), 4u);
  // The second report comes after the first stream gave back its 1 MiB buffer, while the small
  // pool kept one block.
  EXPECT_EQ(usage[1].largePoolFreeBytes, kMiB);  // after the first stream gave its buffer back
  EXPECT_EQ(usage[1].smallPoolFreeBytes, 1024);
  EXPECT_EQ(usage[3].smallPoolInUseBytes, 0);
}

}  // namespace
