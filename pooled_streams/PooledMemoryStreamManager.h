// PooledMemoryStreamManager owns the memory behind pooled memory streams. It hands out
//  - blocks: all BlockSize bytes long, kept in one small pool;
//  - large buffers: contiguous, their length rounded up to a size class, one pool per class;
// and takes them back for reuse, keeping at most the free bytes its caps allow. Byte counters show
// what is handed out and what is kept, and eleven notifications announce allocations, discards and
// the life of every stream.
//
// Size classes, with M = LargeBufferMultiple: linear ones are M, 2M, 3M, ... up to
// MaximumBufferSize (N = MaximumBufferSize / M pools); doubling ones are M, 2M, 4M, ... up to
// MaximumBufferSize = M x 2^k (N = k + 1 pools). N is fixed by the constructor. A request larger
// than every class gets a buffer of its rounded size that no pool keeps.
//
// Options: the manager keeps the caller's record (shared) and rereads it at every use, so changes
// made after construction apply to the next operation. Each operation reads every option once.
// Blocks and buffers are Platform::Bytes, moved between manager and streams, never copied. New
// ones are zero-filled (value-initialised); a block or buffer taken from a pool holds what its last
// user left there unless ZeroBuffers cleared it on return.
//
// Threads: every member is safe to call from several threads at once. Each pool is a vector under
// its own mutex; counters are atomics updated apart from the pools, so they are a momentary picture
// while other threads work, and returns in flight may push a pool past its cap.
//
// Example:
//   auto options = std::make_shared<PooledMemoryStreamManager::Options>();
//   auto manager = std::make_shared<PooledMemoryStreamManager>(options);
//   options->BlockSize = 1024;  // before the first stream
//   std::unique_ptr<PooledMemoryStream> stream = manager->GetStream(Guid::NewGuid(), "copy", bytes, 0, n);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Event.h"
#include "platform/Guid.h"
#include "platform/TimeSpan.h"
#include "pooled_streams/PooledMemoryStreamEvents.h"

namespace PooledStreams {

class PooledMemoryStream;

// A field that one thread may change while others read it, written and read like a plain value.
// Loads and stores are relaxed: each read sees some value that was stored, never a torn one.
template <typename T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T value = T()) noexcept : value_(value) {}  // NOLINT: implicit by design
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : value_(other.Load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
    Store(other.Load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) noexcept {
    Store(value);
    return *this;
  }
  operator T() const noexcept { return Load(); }  // NOLINT: implicit by design

  T Load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void Store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

class PooledMemoryStreamManager : public std::enable_shared_from_this<PooledMemoryStreamManager> {
 public:
  // The longest buffer the manager hands out (and the largest position of a large-buffer stream).
  static constexpr int64_t kMaximumArrayLength = 2147483591;

  // The caller's settings, kept by reference and read at every use. Defaults: 128 KiB blocks,
  // linear 1 MiB classes up to 128 MiB, no caps, no limit, every flag off.
  struct Options {
    RelaxedAtomic<int64_t> MaximumSmallPoolFreeBytes = 0;  // 0: no cap
    RelaxedAtomic<int64_t> MaximumLargePoolFreeBytes = 0;  // per large pool; 0: no cap
    RelaxedAtomic<int64_t> StreamCapacityLimit = 0;        // 0 or negative: no limit
    RelaxedAtomic<int32_t> BlockSize = 131072;
    RelaxedAtomic<int32_t> LargeBufferMultiple = 1048576;
    RelaxedAtomic<int32_t> MaximumBufferSize = 134217728;
    RelaxedAtomic<bool> ExponentialLargeBuffers = false;
    RelaxedAtomic<bool> CaptureCallStacks = false;
    RelaxedAtomic<bool> ReturnBuffersEagerly = false;
    RelaxedAtomic<bool> RejectToArray = false;
    RelaxedAtomic<bool> ZeroBuffers = false;
  };

  // The trace operations of the manager and its streams. They record nothing in this build; the
  // calls mark where a tracer would hook in.
  class Events {
   public:
    static Events& Writer() noexcept;

    void MemoryStreamManagerInitialized(int32_t, int32_t, int32_t) noexcept {}
    void MemoryStreamNewBlockCreated(int64_t) noexcept {}
    void MemoryStreamNewLargeBufferCreated(int64_t, int64_t) noexcept {}
    void MemoryStreamNonPooledLargeBufferCreated(int64_t, const CallStackText&) noexcept {}
    void MemoryStreamDiscardBuffer(MemoryStreamBufferType, const StreamTag&, MemoryStreamDiscardReason) noexcept {}
    void MemoryStreamCreated(const Platform::Guid&, const StreamTag&, int64_t, int64_t) noexcept {}
    void MemoryStreamDisposed(const Platform::Guid&, const StreamTag&, Platform::TimeSpan) noexcept {}
    void MemoryStreamDoubleDispose(const Platform::Guid&, const StreamTag&) noexcept {}
    void MemoryStreamFinalized(const Platform::Guid&, const StreamTag&) noexcept {}
    void MemoryStreamToArray(const Platform::Guid&, const StreamTag&, int64_t) noexcept {}
    void MemoryStreamOverCapacity(const Platform::Guid&, const StreamTag&, int64_t, int64_t) noexcept {}
  };

  template <typename Args>
  using Notification = Platform::Event<const PooledMemoryStreamManager&, const Args&>;

  // Checks the options, in this order, raising InvalidOperationException on the first failure:
  // BlockSize <= 0, LargeBufferMultiple <= 0, MaximumBufferSize < BlockSize, a negative small or
  // large cap, then MaximumBufferSize not a size class ("MaximumBufferSize is not a multiple of
  // LargeBufferMultiple." or "... an exponential of ..."). A null record raises
  // ArgumentNullException ("options"). GetStream needs the manager to be owned by a shared_ptr.
  explicit PooledMemoryStreamManager(std::shared_ptr<Options> options);
  PooledMemoryStreamManager(const PooledMemoryStreamManager&) = delete;
  PooledMemoryStreamManager& operator=(const PooledMemoryStreamManager&) = delete;
  ~PooledMemoryStreamManager();

  // The caller's record, as the manager reads it.
  const std::shared_ptr<Options>& OptionsRecord() const noexcept { return options_; }

  // ---- Memory ----------------------------------------------------------------------------------

  // GetBlock: a block of BlockSize bytes, from the small pool when it has one (as its last user
  // left it), else new. Small in-use bytes grow before the pool is asked. Raises
  // InvalidOperationException when BlockSize is no longer positive.
  Platform::Bytes GetBlock();
  // GetBlocks: appends count blocks to `into`, as count calls of GetBlock would, taking the pool's
  // lock once. Returns how many of them are new (zero-filled); they come after the reused ones.
  int64_t GetBlocks(int64_t count, std::vector<Platform::Bytes>& into);

  // GetLargeBuffer: a buffer of RoundToLargeBufferSize(requiredSize) bytes, from its class's pool
  // when it holds one, else new (and never kept if no class is that large). OutOfMemoryException
  // "Required buffer size exceeds maximum array length of 2147483591." when requiredSize or the
  // rounded size exceeds kMaximumArrayLength; ArgumentOutOfRangeException ("requiredSize") when the
  // size rounds to nothing (linear classes and requiredSize <= 0). Either way no counter changes.
  Platform::Bytes GetLargeBuffer(int64_t requiredSize, const Platform::Guid& id, const StreamTag& tag);

  // ReturnLargeBuffer: takes the buffer back. ArgumentException when its length is not a size class
  // ("buffer did not originate from this memory manager. The size is not a multiple of <M>.";
  // "an exponential" for doubling classes); the buffer is then left with the caller. Clears it when
  // ZeroBuffers; keeps it unless the pool's cap is reached (PoolFull) or no class is that large
  // (Oversized), both reported as a discard.
  void ReturnLargeBuffer(Platform::Bytes&& buffer, const Platform::Guid& id, const StreamTag& tag);

  // ReturnBlocks: takes back every block of the list. Small in-use bytes shrink by
  // blocks.size() x BlockSize first; then, if any block is empty or not BlockSize long,
  // ArgumentException ("blocks contains buffers that are not BlockSize in length.", "blocks") and
  // nothing is taken. Otherwise blocks are kept in list order until the small pool's free bytes
  // reach the cap; the rest are dropped with one PoolFull discard. Kept blocks are moved out of the
  // caller's list (their elements are left empty); dropped ones stay for the caller to free.
  void ReturnBlocks(std::vector<Platform::Bytes>& blocks, const Platform::Guid& id, const StreamTag& tag);

  // GetStream: a new stream with requested size count holding buffer[offset, offset + count),
  // positioned at 0. The arguments are checked by the stream's Write; if it or the positioning
  // raises, the stream is disposed and the exception passes on. An empty span is a zero-length array.
  std::unique_ptr<PooledMemoryStream> GetStream(const Platform::Guid& id, const StreamTag& tag,
                                                std::span<const uint8_t> buffer, int32_t offset, int32_t count);

  // ---- Size classes ----------------------------------------------------------------------------

  // RoundToLargeBufferSize: the smallest class length at or above value, computed in 64 bits;
  // INT64_MAX when that length does not fit. Linear: M x ((value + M - 1) / M), so 0 or less
  // for value <= 0; doubling: M for every value up to M.
  int64_t RoundToLargeBufferSize(int64_t value) const;
  // IsLargeBufferSize: whether value is a class length (never for 0).
  bool IsLargeBufferSize(int32_t value) const;
  // GetPoolIndex: the class of a size (linear: size / M - 1; doubling: the smallest i with
  // M x 2^i >= size), saturating at INT32_MAX. An index of LargePoolCount() or more has no pool;
  // linear sizes below M give a negative index.
  int32_t GetPoolIndex(int64_t size) const;
  // The number N of large pools, fixed at construction.
  int32_t LargePoolCount() const noexcept { return poolCount_; }

  // ---- Counters --------------------------------------------------------------------------------

  int64_t SmallPoolInUseSize() const noexcept { return smallPoolInUse_.load(std::memory_order_relaxed); }
  int64_t SmallPoolFreeSize() const noexcept { return smallPoolFree_.load(std::memory_order_relaxed); }
  // Bytes of large buffers held free in all pools.
  int64_t LargePoolFreeSize() const noexcept;
  // Bytes of large buffers handed out, pooled classes and unpooled sizes together.
  int64_t LargePoolInUseSize() const noexcept;
  // Bytes handed out of one class (slot LargePoolCount() counts the unpooled buffers); 0 outside.
  int64_t LargeBufferInUseSize(int32_t slot) const noexcept;
  // The number of buffers in all large pools, and of blocks in the small pool, counted under the
  // pools' locks.
  int64_t LargeBuffersFree() const;
  int64_t SmallBlocksFree() const;

  // ---- Notifications ---------------------------------------------------------------------------
  // Each report calls its trace operation, then, only when the notification has subscribers,
  // builds the record and raises it with (manager, record) on the reporting thread.

  Notification<BlockCreatedEventArgs>& BlockCreated() noexcept { return blockCreated_; }
  Notification<LargeBufferCreatedEventArgs>& LargeBufferCreated() noexcept { return largeBufferCreated_; }
  Notification<BufferDiscardedEventArgs>& BufferDiscarded() noexcept { return bufferDiscarded_; }
  Notification<StreamCreatedEventArgs>& StreamCreated() noexcept { return streamCreated_; }
  Notification<StreamDisposedEventArgs>& StreamDisposed() noexcept { return streamDisposed_; }
  Notification<StreamDoubleDisposedEventArgs>& StreamDoubleDisposed() noexcept { return streamDoubleDisposed_; }
  Notification<StreamFinalizedEventArgs>& StreamFinalized() noexcept { return streamFinalized_; }
  Notification<StreamLengthEventArgs>& StreamLength() noexcept { return streamLength_; }
  Notification<StreamConvertedToArrayEventArgs>& StreamConvertedToArray() noexcept { return streamConvertedToArray_; }
  Notification<StreamOverCapacityEventArgs>& StreamOverCapacity() noexcept { return streamOverCapacity_; }
  Notification<UsageReportEventArgs>& UsageReport() noexcept { return usageReport_; }

  void ReportBlockCreated() const;
  void ReportLargeBufferCreated(const Platform::Guid& id, const StreamTag& tag, int64_t requiredSize, bool pooled,
                                const CallStackText& callStack) const;
  void ReportBufferDiscarded(const Platform::Guid& id, const StreamTag& tag, MemoryStreamBufferType bufferType,
                             MemoryStreamDiscardReason reason) const;
  void ReportStreamCreated(const Platform::Guid& id, const StreamTag& tag, int64_t requestedSize,
                           int64_t actualSize) const;
  void ReportStreamDisposed(const Platform::Guid& id, const StreamTag& tag, Platform::TimeSpan lifetime,
                            const CallStackText& allocationStack, const CallStackText& disposeStack) const;
  void ReportStreamDoubleDisposed(const Platform::Guid& id, const StreamTag& tag, const CallStackText& allocationStack,
                                  const CallStackText& disposeStack1, const CallStackText& disposeStack2) const;
  void ReportStreamFinalized(const Platform::Guid& id, const StreamTag& tag,
                             const CallStackText& allocationStack) const;
  void ReportStreamLength(int64_t length) const;
  void ReportStreamToArray(const Platform::Guid& id, const StreamTag& tag, const CallStackText& stack,
                           int64_t length) const;
  void ReportStreamOverCapacity(const Platform::Guid& id, const StreamTag& tag, int64_t requestedCapacity,
                                int64_t maximumCapacity, const CallStackText& allocationStack) const;
  void ReportUsageReport() const;

 private:
  // The size-class options, read once per operation.
  struct SizeClasses {
    int64_t multiple;
    bool exponential;
  };
  struct LargePool {
    std::mutex mutex;
    std::vector<Platform::Bytes> buffers;
  };

  // Reads LargeBufferMultiple and ExponentialLargeBuffers; InvalidOperationException when the
  // multiple is no longer positive.
  SizeClasses ReadSizeClasses() const;
  static int64_t RoundToClass(int64_t value, SizeClasses classes) noexcept;
  static bool IsClassLength(int64_t value, SizeClasses classes) noexcept;
  static int32_t ClassIndex(int64_t size, SizeClasses classes) noexcept;

  std::shared_ptr<Options> options_;
  int32_t poolCount_ = 0;

  mutable std::mutex smallPoolMutex_;
  std::vector<Platform::Bytes> smallPool_;
  std::unique_ptr<LargePool[]> largePools_;                    // poolCount_ pools
  std::unique_ptr<std::atomic<int64_t>[]> largePoolFree_;      // poolCount_ counters
  std::unique_ptr<std::atomic<int64_t>[]> largePoolInUse_;     // poolCount_ + 1 counters
  std::atomic<int64_t> smallPoolInUse_{0};
  std::atomic<int64_t> smallPoolFree_{0};

  Notification<BlockCreatedEventArgs> blockCreated_;
  Notification<LargeBufferCreatedEventArgs> largeBufferCreated_;
  Notification<BufferDiscardedEventArgs> bufferDiscarded_;
  Notification<StreamCreatedEventArgs> streamCreated_;
  Notification<StreamDisposedEventArgs> streamDisposed_;
  Notification<StreamDoubleDisposedEventArgs> streamDoubleDisposed_;
  Notification<StreamFinalizedEventArgs> streamFinalized_;
  Notification<StreamLengthEventArgs> streamLength_;
  Notification<StreamConvertedToArrayEventArgs> streamConvertedToArray_;
  Notification<StreamOverCapacityEventArgs> streamOverCapacity_;
  Notification<UsageReportEventArgs> usageReport_;
};

}  // namespace PooledStreams
