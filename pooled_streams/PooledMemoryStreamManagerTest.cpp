/*
 * Checks the pooled memory manager one behaviour per test: option validation and its order, how
 * request sizes map to linear or doubling large-buffer classes, the caps on free small and large
 * memory, refusal of buffers of foreign sizes, reuse with or without zeroing, saturating size
 * arithmetic, options changed after construction, and stream creation. Each test builds its own
 * manager, mostly through MakeManager, and watches it through its counters and the
 * BufferDiscarded, LargeBufferCreated and StreamDisposed events. The options object stays shared
 * with the manager, so a test can change it later and see the next call use the new values.
 */
#include "pooled_streams/PooledMemoryStreamManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "platform/Wordings.h"
#include "pooled_streams/PooledMemoryStream.h"
#include "testing/ExpectedError.h"
#include "testing/PooledStreamFixtures.h"

namespace {

using Platform::Bytes;
using Platform::Guid;
using PooledStreams::BufferDiscardedEventArgs;
using PooledStreams::LargeBufferCreatedEventArgs;
using PooledStreams::MemoryStreamBufferType;
using PooledStreams::MemoryStreamDiscardReason;
using PooledStreams::PooledMemoryStreamManager;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;
using Options = PooledMemoryStreamManager::Options;

// The default LargeBufferMultiple has this value, as the refusal messages and the one-MiB results
// of small requests below show.
constexpr int64_t kMiB = 1048576;
// An arbitrary fixed id passed to every call that takes one; no test reads it back.
const Guid kId(0x01234567, 0x89ab, 0xcdef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef);

// Options start from their defaults and only configure changes them; the manager keeps the same
// shared options object rather than a snapshot.
std::shared_ptr<PooledMemoryStreamManager> MakeManager(const std::function<void(Options&)>& configure) {
  auto options = std::make_shared<Options>();
  configure(*options);
  return std::make_shared<PooledMemoryStreamManager>(options);
}

// Collects the discards a manager reports.
struct DiscardLog {
  // The handler captures this, so a DiscardLog must stay where it was built and must not be copied
  // while the connection lives.
  explicit DiscardLog(PooledMemoryStreamManager& manager)
      : connection(manager.BufferDiscarded().Add(
            [this](const PooledMemoryStreamManager&, const BufferDiscardedEventArgs& args) { events.push_back(args); })) {
  }
  std::vector<BufferDiscardedEventArgs> events;
  // Declared after events so it is destroyed first: the handler is disconnected before the vector
  // it appends to goes away.
  Platform::ScopedEventConnection connection;
};

// Two cases have two bad options at once, and the expected message is the first option in the
// checking order: BlockSize before LargeBufferMultiple, small-pool cap before large-pool cap.
TEST(PooledMemoryStreamManager, ConstructorChecksTheOptionsInOrder) {
  struct Case {
    std::function<void(Options&)> configure;
    std::string message;
  };
  // 131071 is below the default BlockSize. 3 MiB + 1 is no multiple of 1 MiB. 3 MiB is a multiple
  // but not a power-of-two multiple, so it fails only in doubling mode.
  const Case cases[] = {
      {[](Options& o) { o.BlockSize = 0; }, "BlockSize must be a positive number"},
      {[](Options& o) { o.BlockSize = 0, o.LargeBufferMultiple = 0; }, "BlockSize must be a positive number"},
      {[](Options& o) { o.LargeBufferMultiple = -1; }, "LargeBufferMultiple must be a positive number"},
      {[](Options& o) { o.MaximumBufferSize = 131071; }, "MaximumBufferSize must be at least BlockSize"},
      {[](Options& o) { o.MaximumSmallPoolFreeBytes = -1, o.MaximumLargePoolFreeBytes = -1; },
       "MaximumSmallPoolFreeBytes must be non-negative"},
      {[](Options& o) { o.MaximumLargePoolFreeBytes = -1; }, "MaximumLargePoolFreeBytes must be non-negative"},
      {[](Options& o) { o.MaximumBufferSize = 3 * kMiB + 1; },
       "MaximumBufferSize is not a multiple of LargeBufferMultiple."},
      {[](Options& o) { o.ExponentialLargeBuffers = true, o.MaximumBufferSize = 3 * kMiB; },
       "MaximumBufferSize is not an exponential of LargeBufferMultiple."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_TRUE(Raises({"System.InvalidOperationException", c.message}, [&] { MakeManager(c.configure); }));
  }
  // A null options pointer fails with an ArgumentNullException naming the options parameter.
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "options")},
                     [] { PooledMemoryStreamManager manager(nullptr); }));
}

TEST(PooledMemoryStreamManager, LinearClassesPoolUpToTheMaximumAndDropLargerBuffers) {
  // 128 MiB / 1 MiB gives 128 linear classes, indexes 0 to 127.
  auto manager = MakeManager([](Options& o) { o.MaximumBufferSize = 128 * kMiB; });
  ASSERT_EQ(manager->LargePoolCount(), 128);
  std::vector<LargeBufferCreatedEventArgs> created;
  Platform::ScopedEventConnection createdConnection = manager->LargeBufferCreated().Add(
      [&](const PooledMemoryStreamManager&, const LargeBufferCreatedEventArgs& args) { created.push_back(args); });
  DiscardLog discards(*manager);

  // A request of 1 byte rounds up to the first class, 1 MiB, index 0.
  Bytes small = manager->GetLargeBuffer(1, kId, "t");
  EXPECT_EQ(small.size(), static_cast<size_t>(kMiB));
  EXPECT_EQ(manager->LargeBufferInUseSize(0), kMiB);

  // 128 MiB + 1 rounds to 129 MiB, past the maximum. It is created unpooled but still counted in
  // use, at index 128, one past the last pool; the total becomes 1 + 129 = 130 MiB.
  Bytes huge = manager->GetLargeBuffer(128 * kMiB + 1, kId, "t");
  EXPECT_EQ(huge.size(), static_cast<size_t>(129 * kMiB));
  EXPECT_EQ(manager->LargeBufferInUseSize(128), 129 * kMiB);
  EXPECT_EQ(manager->LargePoolInUseSize(), 130 * kMiB);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_TRUE(created[0].pooled);
  EXPECT_FALSE(created[1].pooled);
  EXPECT_EQ(created[1].requiredSize, 129 * kMiB);
  EXPECT_EQ(created[1].largePoolInUse, 130 * kMiB);
  EXPECT_EQ(created[1].tag, "t");

  // An oversized buffer is never pooled: returning it raises one discard with reason Oversized and
  // clears its in-use count.
  manager->ReturnLargeBuffer(std::move(huge), kId, "t");
  ASSERT_EQ(discards.events.size(), 1u);
  EXPECT_EQ(discards.events[0].bufferType, MemoryStreamBufferType::LargeBuffer);
  EXPECT_EQ(discards.events[0].reason, MemoryStreamDiscardReason::Oversized);
  EXPECT_EQ(manager->LargeBufferInUseSize(128), 0);

  manager->ReturnLargeBuffer(std::move(small), kId, "t");
  EXPECT_EQ(manager->LargePoolInUseSize(), 0);
  EXPECT_EQ(manager->LargePoolFreeSize(), kMiB);
  EXPECT_EQ(manager->LargeBuffersFree(), 1);
}

TEST(PooledMemoryStreamManager, DoublingClassesRoundUpToAPowerOfTwo) {
  // Doubling classes of 1, 2, 4 and 8 MiB give four pools; 3 MiB rounds to 4 MiB, index 2.
  auto manager = MakeManager([](Options& o) {
    o.ExponentialLargeBuffers = true;
    o.MaximumBufferSize = 8 * kMiB;
  });
  ASSERT_EQ(manager->LargePoolCount(), 4);
  EXPECT_EQ(manager->GetPoolIndex(3 * kMiB), 2);
  EXPECT_TRUE(manager->IsLargeBufferSize(4 * kMiB));
  EXPECT_FALSE(manager->IsLargeBufferSize(3 * kMiB));

  Bytes first = manager->GetLargeBuffer(3 * kMiB, kId, {});
  EXPECT_EQ(first.size(), static_cast<size_t>(4 * kMiB));
  const uint8_t* memory = first.data();
  manager->ReturnLargeBuffer(std::move(first), kId, {});
  EXPECT_EQ(manager->LargePoolFreeSize(), 4 * kMiB);

  // The next request of the class takes the same buffer back out of pool 2.
  Bytes second = manager->GetLargeBuffer(3 * kMiB + 5, kId, {});
  EXPECT_EQ(second.data(), memory);
  EXPECT_EQ(manager->LargeBufferInUseSize(2), 4 * kMiB);
  EXPECT_EQ(manager->LargePoolFreeSize(), 0);
  // Doubling mode accepts a request of 0 and gives the first class, whereas linear mode refuses 0
  // further below.
  EXPECT_EQ(manager->GetLargeBuffer(0, kId, {}).size(), static_cast<size_t>(kMiB));  // every size up to M gives M
}

TEST(PooledMemoryStreamManager, SmallPoolKeepsBlocksUpToItsCap) {
  // A cap of 102400 bytes with 1024-byte blocks keeps at most 100 free blocks.
  auto manager = MakeManager([](Options& o) {
    o.BlockSize = 1024;
    o.MaximumSmallPoolFreeBytes = 102400;
  });
  DiscardLog discards(*manager);
  std::vector<Bytes> blocks;
  for (int i = 0; i < 150; ++i) blocks.push_back(manager->GetBlock());
  EXPECT_EQ(manager->SmallPoolInUseSize(), 150 * 1024);

  // Of 150 blocks, 100 are kept and 50 dropped, yet one ReturnBlocks call raises a single discard
  // event for all of them.
  manager->ReturnBlocks(blocks, kId, "cap");
  EXPECT_EQ(manager->SmallBlocksFree(), 100);
  EXPECT_EQ(manager->SmallPoolFreeSize(), 102400);
  EXPECT_EQ(manager->SmallPoolInUseSize(), 0);
  ASSERT_EQ(discards.events.size(), 1u);
  EXPECT_EQ(discards.events[0].bufferType, MemoryStreamBufferType::Block);
  EXPECT_EQ(discards.events[0].reason, MemoryStreamDiscardReason::PoolFull);
  EXPECT_EQ(discards.events[0].tag, "cap");
}

TEST(PooledMemoryStreamManager, LargePoolsKeepBuffersWithinTheirCap) {
  struct Case {
    int64_t size;
    int returned;
    int64_t kept;
  };
  // The message reader's configuration: 1 MiB classes, 64 MiB kept per pool.
  const Case cases[] = {{kMiB, 65, 64}, {32 * kMiB, 3, 2}, {64 * kMiB, 2, 1}, {128 * kMiB, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // A fresh manager for each case, so counts do not carry over between sizes.
    auto manager = TestSupport::MessageReaderPool().manager;
    DiscardLog discards(*manager);
    std::vector<Bytes> buffers;
    for (int i = 0; i < c.returned; ++i) buffers.push_back(manager->GetLargeBuffer(c.size, kId, {}));
    for (Bytes& buffer : buffers) manager->ReturnLargeBuffer(std::move(buffer), kId, {});
    EXPECT_EQ(manager->LargeBuffersFree(), c.kept);
    EXPECT_EQ(manager->LargePoolFreeSize(), c.kept * c.size);
    EXPECT_EQ(manager->LargePoolInUseSize(), 0);
    // Unlike blocks, each dropped large buffer raises its own event.
    ASSERT_EQ(discards.events.size(), static_cast<size_t>(c.returned - c.kept));
    for (const BufferDiscardedEventArgs& event : discards.events) {
      EXPECT_EQ(event.reason, MemoryStreamDiscardReason::PoolFull);
    }
  }
}

TEST(PooledMemoryStreamManager, RefusesBuffersAndBlocksOfForeignSizes) {
  auto linear = MakeManager([](Options& o) { o.BlockSize = 1024; });
  Bytes foreign(kMiB + 1, 7);
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      "buffer did not originate from this memory manager. The size is not a multiple of 1048576."},
                     [&] { linear->ReturnLargeBuffer(std::move(foreign), kId, {}); }));
  EXPECT_EQ(foreign.size(), static_cast<size_t>(kMiB + 1)) << "a refused buffer stays with the caller";
  // An empty buffer is refused with the same message as one of size 1 MiB + 1.
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      "buffer did not originate from this memory manager. The size is not a multiple of 1048576."},
                     [&] { linear->ReturnLargeBuffer(Bytes(), kId, {}); }));
  auto doubling = MakeManager([](Options& o) { o.ExponentialLargeBuffers = true; });
  // 3 MiB is a multiple of 1 MiB, yet a doubling manager refuses it because it is no power-of-two
  // multiple.
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      "buffer did not originate from this memory manager. The size is not an exponential of 1048576."},
                     [&] { doubling->ReturnLargeBuffer(Bytes(3 * kMiB), kId, {}); }));
  EXPECT_EQ(linear->LargePoolFreeSize(), 0);

  // Blocks: in-use bytes are lowered before the check; nothing is taken when one block is wrong.
  const ExpectedError wrongBlocks{"System.ArgumentException",
                                  WithParameter("blocks contains buffers that are not BlockSize in length.", "blocks")};
  // Each element is copied out of the initializer list, so it can be moved into the list of
  // blocks.
  for (Bytes odd : {Bytes(), Bytes(1023)}) {
    std::vector<Bytes> blocks;
    blocks.push_back(linear->GetBlock());
    blocks.push_back(std::move(odd));
    const int64_t inUse = linear->SmallPoolInUseSize();
    EXPECT_TRUE(Raises(wrongBlocks, [&] { linear->ReturnBlocks(blocks, kId, {}); }));
    // Both entries count as one BlockSize each, so in-use drops by 2 x 1024 even though the second
    // entry is not a real block.
    EXPECT_EQ(linear->SmallPoolInUseSize(), inUse - 2 * 1024);
    EXPECT_EQ(linear->SmallBlocksFree(), 0);
    EXPECT_EQ(blocks[0].size(), 1024u) << "the caller keeps its list";
  }
}

TEST(PooledMemoryStreamManager, ReusedMemoryKeepsItsBytesUnlessZeroBuffersIsSet) {
  for (bool zero : {false, true}) {
    SCOPED_TRACE(zero ? "ZeroBuffers" : "as returned");
    auto manager = MakeManager([&](Options& o) {
      o.BlockSize = 1024;
      o.ZeroBuffers = zero;
    });
    // Without ZeroBuffers the reused memory comes back with the 0xAB pattern written before it was
    // returned.
    const uint8_t expected = zero ? 0 : 0xAB;
    std::vector<Bytes> blocks{manager->GetBlock()};
    EXPECT_EQ(blocks[0], Bytes(1024, 0)) << "new blocks are zero-filled";
    blocks[0].assign(1024, 0xAB);
    manager->ReturnBlocks(blocks, kId, {});
    EXPECT_EQ(manager->GetBlock(), Bytes(1024, expected));

    Bytes buffer = manager->GetLargeBuffer(kMiB, kId, {});
    buffer.assign(kMiB, 0xAB);
    manager->ReturnLargeBuffer(std::move(buffer), kId, {});
    EXPECT_EQ(manager->GetLargeBuffer(kMiB, kId, {}), Bytes(kMiB, expected));
  }
}

TEST(PooledMemoryStreamManager, SizeArithmeticSaturatesAndRefusesImpossibleSizes) {
  auto linear = MakeManager([](Options&) {});
  auto doubling = MakeManager([](Options& o) { o.ExponentialLargeBuffers = true; });
  // Rounding saturates at INT64_MAX instead of overflowing, in both modes.
  EXPECT_EQ(linear->RoundToLargeBufferSize(INT64_MAX), INT64_MAX);
  EXPECT_EQ(doubling->RoundToLargeBufferSize(INT64_MAX), INT64_MAX);
  EXPECT_EQ(linear->GetPoolIndex(INT64_MAX), INT32_MAX);
  EXPECT_EQ(doubling->GetPoolIndex(INT64_MAX), 43);  // 2^20 x 2^43 = 2^63 is the first class above
  // Both modes round 1 MiB + 1 to 2 MiB, the second class in either series.
  EXPECT_EQ(linear->RoundToLargeBufferSize(kMiB + 1), 2 * kMiB);
  EXPECT_EQ(doubling->RoundToLargeBufferSize(kMiB + 1), 2 * kMiB);

  const ExpectedError tooLarge{"System.OutOfMemoryException",
                               "Required buffer size exceeds maximum array length of 2147483591."};
  for (auto* manager : {linear.get(), doubling.get()}) {
    // 2147483000 lies under the limit but rounds up to 2048 MiB, that is 2147483648, which is
    // above it in both modes.
    for (int64_t size : {INT64_MAX, int64_t{2147483592}, int64_t{2147483000}}) {  // the last rounds past the limit
      SCOPED_TRACE(size);
      EXPECT_TRUE(Raises(tooLarge, [&] { manager->GetLargeBuffer(size, kId, {}); }));
    }
    // A refused request leaves nothing counted in use.
    EXPECT_EQ(manager->LargePoolInUseSize(), 0);
  }
  // In linear mode, zero and negative sizes fail with ArgumentOutOfRange naming requiredSize.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      WithParameter("Specified argument was out of the range of valid values.", "requiredSize")},
                     [&] { linear->GetLargeBuffer(0, kId, {}); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      WithParameter("Specified argument was out of the range of valid values.", "requiredSize")},
                     [&] { linear->GetLargeBuffer(INT64_MIN, kId, {}); }));
  EXPECT_EQ(linear->LargePoolInUseSize(), 0);
}

TEST(PooledMemoryStreamManager, ChangedSizeOptionsNeverHandOutMemoryOfTheFormerSize) {
  auto options = std::make_shared<Options>();
  options->BlockSize = 1024;
  auto manager = std::make_shared<PooledMemoryStreamManager>(options);
  std::vector<Bytes> blocks{manager->GetBlock()};
  manager->ReturnBlocks(blocks, kId, {});
  Bytes buffer = manager->GetLargeBuffer(kMiB, kId, {});
  manager->ReturnLargeBuffer(std::move(buffer), kId, {});

  // The manager reads the shared options on each call, so these changes take effect at once.
  options->BlockSize = 2048;
  options->LargeBufferMultiple = 2 * kMiB;
  // The pooled 1024-byte block no longer matches BlockSize and is dropped, not handed out; a fresh
  // 2048-byte block comes instead.
  EXPECT_EQ(manager->GetBlock().size(), 2048u);
  EXPECT_EQ(manager->SmallPoolInUseSize(), 2048) << "the dropped block is not counted";
  EXPECT_EQ(manager->GetLargeBuffer(2 * kMiB, kId, {}).size(), static_cast<size_t>(2 * kMiB));
  // Both dropped buffers leave the free counters, so free sizes stay consistent with what the
  // pools hold.
  EXPECT_EQ(manager->SmallPoolFreeSize(), 0);
  EXPECT_EQ(manager->LargePoolFreeSize(), 0);

  // A bad value set after construction is caught at the next call, with the same message the
  // constructor gives.
  options->BlockSize = 0;
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "BlockSize must be a positive number"},
                     [&] { manager->GetBlock(); }));
}

TEST(PooledMemoryStreamManager, GetStreamCopiesTheBytesOrDisposesTheNewStream) {
  auto manager = TestSupport::MessageReaderPool().manager;
  const Bytes bytes{1, 2, 3, 4, 5};
  // Offset 1 and count 3 copy bytes 2, 3 and 4; the position is left at 0 for reading.
  auto stream = manager->GetStream(kId, "copy", bytes, 1, 3);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(stream->ToArray(), (Bytes{2, 3, 4}));

  // Even with no bytes the stream reports a capacity of 1024.
  auto empty = manager->GetStream(kId, {}, {}, 0, 0);
  EXPECT_EQ(empty->Length(), 0);
  EXPECT_EQ(empty->Capacity64(), 1024);

  int disposed = 0;
  Platform::ScopedEventConnection connection = manager->StreamDisposed().Add(
      [&](const PooledMemoryStreamManager&, const PooledStreams::StreamDisposedEventArgs&) { ++disposed; });
  // Offset 2 plus count 9 runs past the 5 bytes. The stream is created before the check, so it is
  // disposed, raising one StreamDisposed event.
  EXPECT_TRUE(Raises({"System.ArgumentException", Platform::Wordings::InvalidOffLen},
                     [&] { manager->GetStream(kId, {}, bytes, 2, 9); }));
  EXPECT_EQ(disposed, 1);
  // Releasing the two remaining streams returns their blocks, which brings in-use small bytes back
  // to 0.
  stream.reset();
  empty.reset();
  EXPECT_EQ(manager->SmallPoolInUseSize(), 0);
}

}  // namespace
