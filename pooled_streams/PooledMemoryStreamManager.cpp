/*
 * Implements the manager declared in PooledMemoryStreamManager.h. The constructor checks the
 * options once and sizes one pool, one free counter and one in-use counter per size class, plus
 * one extra in-use slot for unpooled buffers. Each get or return reads the options it needs into
 * locals, works out the class through static helpers on that snapshot, and moves Bytes into or out
 * of a vector under that pool's mutex. It updates the atomic counters outside the pool operation.
 * Reports run outside every pool lock: each calls the shared trace writer, then raises its
 * notification only when someone has subscribed.
 */
#include "pooled_streams/PooledMemoryStreamManager.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/Exception.h"
#include "platform/StackTrace.h"
#include "pooled_streams/PooledMemoryStream.h"

namespace PooledStreams {

using Platform::Bytes;
using Platform::Guid;

namespace {

// The one Events object behind Events::Writer(), shared by every manager in the process; its
// operations hold no state.
PooledMemoryStreamManager::Events eventWriter;

// Supplies the wording for class-length errors, so both constructor and ReturnLargeBuffer messages
// read "a multiple" or "an exponential".
const char* ClassForm(bool exponential) { return exponential ? "an exponential" : "a multiple"; }

}  // namespace

PooledMemoryStreamManager::Events& PooledMemoryStreamManager::Events::Writer() noexcept { return eventWriter; }

PooledMemoryStreamManager::PooledMemoryStreamManager(std::shared_ptr<Options> options) {
  if (!options) {
    throw Platform::ArgumentNullException("options");
  }
  // Options are copied to locals so every check and the pool sizing below see one consistent set,
  // even if another thread edits the record meanwhile.
  const int32_t blockSize = options->BlockSize;
  const int32_t multiple = options->LargeBufferMultiple;
  const int32_t maximumBufferSize = options->MaximumBufferSize;
  const bool exponential = options->ExponentialLargeBuffers;
  if (blockSize <= 0) {
    throw Platform::InvalidOperationException("BlockSize must be a positive number");
  }
  if (multiple <= 0) {
    throw Platform::InvalidOperationException("LargeBufferMultiple must be a positive number");
  }
  if (maximumBufferSize < blockSize) {
    throw Platform::InvalidOperationException("MaximumBufferSize must be at least BlockSize");
  }
  if (options->MaximumSmallPoolFreeBytes < 0) {
    throw Platform::InvalidOperationException("MaximumSmallPoolFreeBytes must be non-negative");
  }
  if (options->MaximumLargePoolFreeBytes < 0) {
    throw Platform::InvalidOperationException("MaximumLargePoolFreeBytes must be non-negative");
  }
  options_ = std::move(options);

  // Example: linear M = 1 MiB and MaximumBufferSize = 128 MiB gives index 127, so 128 pools;
  // doubling with the same values gives 128 MiB = M x 2^7, index 7, so 8 pools.
  const SizeClasses classes{multiple, exponential};
  if (!IsClassLength(maximumBufferSize, classes)) {
    throw Platform::InvalidOperationException(std::string("MaximumBufferSize is not ") + ClassForm(exponential) +
                                              " of LargeBufferMultiple.");
  }
  // The largest class is MaximumBufferSize itself, so N is its index + 1 (a positive int32).
  poolCount_ = ClassIndex(maximumBufferSize, classes) + 1;
  largePools_ = std::make_unique<LargePool[]>(static_cast<size_t>(poolCount_));
  largePoolFree_ = std::make_unique<std::atomic<int64_t>[]>(static_cast<size_t>(poolCount_));
  // Slot poolCount_ counts unpooled buffers; they have no free counter because they are never
  // kept.
  largePoolInUse_ = std::make_unique<std::atomic<int64_t>[]>(static_cast<size_t>(poolCount_) + 1);
  // Every counter starts at zero before the manager is used.
  for (int32_t i = 0; i < poolCount_; ++i) largePoolFree_[i].store(0, std::memory_order_relaxed);
  for (int32_t i = 0; i <= poolCount_; ++i) largePoolInUse_[i].store(0, std::memory_order_relaxed);

  Events::Writer().MemoryStreamManagerInitialized(blockSize, multiple, maximumBufferSize);
}

PooledMemoryStreamManager::~PooledMemoryStreamManager() = default;

// ---- Size classes ------------------------------------------------------------------------------

PooledMemoryStreamManager::SizeClasses PooledMemoryStreamManager::ReadSizeClasses() const {
  // The multiple is checked again on every read because the record may have changed since
  // construction, and RoundToClass and ClassIndex divide or loop on it.
  const int32_t multiple = options_->LargeBufferMultiple;
  if (multiple <= 0) {
    throw Platform::InvalidOperationException("LargeBufferMultiple must be a positive number");
  }
  return SizeClasses{multiple, options_->ExponentialLargeBuffers};
}

int64_t PooledMemoryStreamManager::RoundToClass(int64_t value, SizeClasses classes) noexcept {
  const int64_t m = classes.multiple;
  if (!classes.exponential) {
    // When value + m - 1 would overflow, INT64_MAX is returned; it exceeds kMaximumArrayLength, so
    // GetLargeBuffer rejects it. Example: M = 1048576, value 1500000 gives (1500000 + 1048575) /
    // 1048576 = 2, so 2097152.
    if (value > INT64_MAX - (m - 1)) return INT64_MAX;
    return m * ((value + m - 1) / m);
  }
  // Doubles from M until it reaches value: M = 1 MiB, value 3 MiB passes 1, 2, 4 MiB and returns 4
  // MiB.
  int64_t size = m;
  while (size < value) {
    // Stops before a doubling that would overflow.
    if (size > INT64_MAX / 2) return INT64_MAX;
    size *= 2;
  }
  return size;
}

bool PooledMemoryStreamManager::IsClassLength(int64_t value, SizeClasses classes) noexcept {
  // Zero is excluded explicitly because 0 % M == 0 would otherwise make it a linear class.
  // Doubling: 4 MiB rounds to itself and is a class; 3 MiB rounds to 4 MiB and is not.
  if (value == 0) return false;
  return classes.exponential ? value == RoundToClass(value, classes) : value % classes.multiple == 0;
}

int32_t PooledMemoryStreamManager::ClassIndex(int64_t size, SizeClasses classes) noexcept {
  const int64_t m = classes.multiple;
  if (!classes.exponential) {
    // Linear: 2 MiB with M = 1 MiB gives 1, a size of 0 gives -1, and 1.5 MiB truncates to 0. The
    // clamp keeps huge quotients inside int32.
    return static_cast<int32_t>(std::clamp<int64_t>(size / m - 1, INT32_MIN, INT32_MAX));
  }
  // M x 2^i that would not fit in 64 bits exceeds every size, so the loop ends by i = 63.
  int32_t index = 0;
  int64_t length = m;
  while (length < size) {
    ++index;
    // The index is incremented before the break, so a size beyond the largest representable class
    // still gets an index past every pool.
    if (length > INT64_MAX / 2) break;
    length *= 2;
  }
  return index;
}

// The public size-class queries reread the options per call, so they follow later edits and raise
// InvalidOperationException when the multiple is no longer positive.
int64_t PooledMemoryStreamManager::RoundToLargeBufferSize(int64_t value) const {
  return RoundToClass(value, ReadSizeClasses());
}

bool PooledMemoryStreamManager::IsLargeBufferSize(int32_t value) const {
  return IsClassLength(value, ReadSizeClasses());
}

int32_t PooledMemoryStreamManager::GetPoolIndex(int64_t size) const { return ClassIndex(size, ReadSizeClasses()); }

// ---- Memory ------------------------------------------------------------------------------------

Bytes PooledMemoryStreamManager::GetBlock() {
  // Delegating with count 1 keeps the accounting in one place; GetBlocks appends exactly one block
  // unless it throws.
  std::vector<Bytes> one;
  one.reserve(1);
  GetBlocks(1, one);
  return std::move(one.front());
}

int64_t PooledMemoryStreamManager::GetBlocks(int64_t count, std::vector<Bytes>& into) {
  // BlockSize is read once, so every block in this call is compared and counted against the same
  // length.
  const int32_t blockSize = options_->BlockSize;
  if (blockSize <= 0) {
    throw Platform::InvalidOperationException("BlockSize must be a positive number");
  }
  // A non-positive count appends nothing and changes no counter, but only after BlockSize passed
  // its check.
  if (count <= 0) return 0;
  into.reserve(into.size() + static_cast<size_t>(count));
  int64_t reused = 0;
  {
    // In-use bytes grow before the pops, as count calls of GetBlock would make them.
    std::lock_guard lock(smallPoolMutex_);
    // Worked case: count 5 and a pool of 3 blocks, one of an old length. counted = 3 and in-use
    // grows by 3 blocks. All 3 are popped and 2 reused, so the surplus block is subtracted below.
    // Three new blocks are then added one by one, and the call returns 3.
    const int64_t counted = std::min<int64_t>(count, static_cast<int64_t>(smallPool_.size()));
    smallPoolInUse_.fetch_add(counted * blockSize, std::memory_order_relaxed);
    int64_t taken = 0;
    // Blocks of the wrong length are popped without counting toward reused, so the loop can pop
    // more blocks than it hands out.
    while (reused < count && !smallPool_.empty()) {
      Bytes& block = smallPool_.back();
      // taken sums the real lengths popped, dropped blocks included, because ReturnBlocks added
      // each block's length to the free counter.
      taken += static_cast<int64_t>(block.size());
      // A block kept from before a change of BlockSize is not handed out; it is dropped here.
      if (block.size() == static_cast<size_t>(blockSize)) {
        into.push_back(std::move(block));
        ++reused;
      }
      smallPool_.pop_back();
    }
    smallPoolFree_.fetch_sub(taken, std::memory_order_relaxed);
    if (reused != counted) {
      smallPoolInUse_.fetch_sub((counted - reused) * blockSize, std::memory_order_relaxed);  // counted below
    }
  }
  // New blocks are made outside the lock; each is counted before its report so BlockCreated's
  // figure includes it.
  for (int64_t created = reused; created < count; ++created) {
    smallPoolInUse_.fetch_add(blockSize, std::memory_order_relaxed);
    into.emplace_back(static_cast<size_t>(blockSize));
    ReportBlockCreated();
  }
  return count - reused;
}

Bytes PooledMemoryStreamManager::GetLargeBuffer(int64_t requiredSize, const Guid& id, const StreamTag& tag) {
  // The message is built once, on first use.
  static const std::string tooLarge =
      "Required buffer size exceeds maximum array length of " + std::to_string(kMaximumArrayLength) + ".";
  if (requiredSize > kMaximumArrayLength) {
    throw Platform::OutOfMemoryException(tooLarge);
  }
  const SizeClasses classes = ReadSizeClasses();
  const int64_t size = RoundToClass(requiredSize, classes);
  // Rounding can cross the limit even when requiredSize does not: with M = 1 MiB, 2147483591
  // rounds to 2048 MiB = 2147483648, which is refused.
  if (size > kMaximumArrayLength) {
    throw Platform::OutOfMemoryException(tooLarge);
  }
  int32_t index = ClassIndex(size, classes);
  // Only linear classes get here: requiredSize 0 or -5 rounds to 0, giving index -1. With doubling
  // classes any value at most M rounds to M, index 0.
  if (index < 0) {
    throw Platform::ArgumentOutOfRangeException("requiredSize");
  }

  Bytes buffer;
  bool pooled = true;
  CallStackText callStack;
  if (index < poolCount_) {
    // The free counter drops by the popped buffer's real length, which is the amount its return
    // added.
    LargePool& pool = largePools_[index];
    {
      std::lock_guard lock(pool.mutex);
      if (!pool.buffers.empty()) {
        buffer = std::move(pool.buffers.back());
        pool.buffers.pop_back();
        largePoolFree_[index].fetch_sub(static_cast<int64_t>(buffer.size()), std::memory_order_relaxed);
      }
    }
  } else {
    // Sizes past every class use the extra in-use slot; a call stack is captured only for these
    // and only with CaptureCallStacks.
    index = poolCount_;
    pooled = false;
    if (options_->CaptureCallStacks) {
      callStack = Platform::StackTrace::Current();
    }
  }
  // A pooled buffer of another length (the size classes changed since it was returned) is dropped.
  const bool created = buffer.size() != static_cast<size_t>(size);
  // The rounded size is always at least M here, so an empty buffer (pool empty or unpooled) is
  // always replaced by a new one.
  if (created) {
    buffer = Bytes(static_cast<size_t>(size));
  }
  // In-use grows in every path and before the report, so the record's total includes this buffer.
  largePoolInUse_[index].fetch_add(size, std::memory_order_relaxed);
  if (created) {
    ReportLargeBufferCreated(id, tag, size, pooled, callStack);
  }
  return buffer;
}

void PooledMemoryStreamManager::ReturnLargeBuffer(Bytes&& buffer, const Guid& id, const StreamTag& tag) {
  const SizeClasses classes = ReadSizeClasses();
  const int64_t length = static_cast<int64_t>(buffer.size());
  // The check runs before the buffer is moved, so on failure the caller still owns it; length 0
  // fails IsClassLength.
  if (length > INT32_MAX || !IsClassLength(length, classes)) {
    throw Platform::ArgumentException(std::string("buffer did not originate from this memory manager. The size is not ") +
                                      ClassForm(classes.exponential) + " of " + std::to_string(classes.multiple) + ".");
  }
  Bytes owned = std::move(buffer);
  if (options_->ZeroBuffers) {
    std::fill(owned.begin(), owned.end(), uint8_t{0});
  }
  int32_t index = ClassIndex(length, classes);
  if (index < poolCount_) {
    const int64_t cap = options_->MaximumLargePoolFreeBytes;
    LargePool& pool = largePools_[index];
    bool kept = false;
    {
      std::lock_guard lock(pool.mutex);
      // A cap of 0 keeps everything. Otherwise the buffer is kept if the pool then holds at most
      // cap bytes: with cap 4 MiB and 2 MiB buffers, a pool of one buffer takes another, and a
      // pool of two refuses it.
      if (cap == 0 || (static_cast<int64_t>(pool.buffers.size()) + 1) * length <= cap) {
        pool.buffers.push_back(std::move(owned));
        largePoolFree_[index].fetch_add(length, std::memory_order_relaxed);
        kept = true;
      }
    }
    // The discard is reported after the pool lock is released; the dropped buffer is freed when
    // owned leaves scope.
    if (!kept) {
      ReportBufferDiscarded(id, tag, MemoryStreamBufferType::LargeBuffer, MemoryStreamDiscardReason::PoolFull);
    }
  } else {
    index = poolCount_;
    ReportBufferDiscarded(id, tag, MemoryStreamBufferType::LargeBuffer, MemoryStreamDiscardReason::Oversized);
  }
  // In-use shrinks by the buffer's length in every path, kept or dropped, in the pooled or
  // unpooled slot.
  largePoolInUse_[index].fetch_sub(length, std::memory_order_relaxed);
}

void PooledMemoryStreamManager::ReturnBlocks(std::vector<Bytes>& blocks, const Guid& id, const StreamTag& tag) {
  const int32_t blockSize = options_->BlockSize;
  smallPoolInUse_.fetch_sub(static_cast<int64_t>(blocks.size()) * blockSize, std::memory_order_relaxed);
  for (const Bytes& block : blocks) {
    // Every block is checked before any is moved, so a bad block leaves the list untouched.
    if (block.empty() || block.size() != static_cast<size_t>(blockSize)) {
      throw Platform::ArgumentException("blocks contains buffers that are not BlockSize in length.", "blocks");
    }
  }
  const bool zero = options_->ZeroBuffers;
  const int64_t cap = options_->MaximumSmallPoolFreeBytes;
  bool discarded = false;
  {
    // Pool and free counter change together under the lock, so the counter read here is exact.
    std::lock_guard lock(smallPoolMutex_);
    // free is read once and added tracks this call. Each block is kept while free + added < cap,
    // so the last kept one may pass the cap: with cap 256 KiB, 128 KiB blocks and 192 KiB free,
    // one block is kept (320 KiB), then the rest are dropped.
    const int64_t free = smallPoolFree_.load(std::memory_order_relaxed);
    int64_t added = 0;
    try {
      for (Bytes& block : blocks) {
        if (cap != 0 && free + added >= cap) {
          discarded = true;
          break;
        }
        if (zero) {
          std::fill(block.begin(), block.end(), uint8_t{0});
        }
        smallPool_.push_back(std::move(block));
        added += blockSize;
      }
    } catch (...) {
      smallPoolFree_.fetch_add(added, std::memory_order_relaxed);
      throw;
    }
    smallPoolFree_.fetch_add(added, std::memory_order_relaxed);
  }
  // One report covers every dropped block, raised after the lock is released.
  if (discarded) {
    ReportBufferDiscarded(id, tag, MemoryStreamBufferType::Block, MemoryStreamDiscardReason::PoolFull);
  }
}

std::unique_ptr<PooledMemoryStream> PooledMemoryStreamManager::GetStream(const Guid& id, const StreamTag& tag,
                                                                         std::span<const uint8_t> buffer,
                                                                         int32_t offset, int32_t count) {
  // shared_from_this needs the manager to be owned by a shared_ptr; count is passed as the
  // stream's requested size.
  auto stream = std::make_unique<PooledMemoryStream>(shared_from_this(), id, tag, count);
  try {
    stream->Write(buffer, offset, count);
    stream->SetPosition(0);
  } catch (...) {
    // The caller never receives a stream that failed here, so it is disposed before the same
    // exception is rethrown.
    stream->Dispose();
    throw;
  }
  return stream;
}

// ---- Counters ----------------------------------------------------------------------------------

int64_t PooledMemoryStreamManager::LargePoolFreeSize() const noexcept {
  int64_t sum = 0;
  // Relaxed loads without locks: the sum can mix moments while other threads work.
  for (int32_t i = 0; i < poolCount_; ++i) sum += largePoolFree_[i].load(std::memory_order_relaxed);
  return sum;
}

int64_t PooledMemoryStreamManager::LargePoolInUseSize() const noexcept {
  int64_t sum = 0;
  // The loop includes slot poolCount_, so unpooled buffers count toward the total.
  for (int32_t i = 0; i <= poolCount_; ++i) sum += largePoolInUse_[i].load(std::memory_order_relaxed);
  return sum;
}

int64_t PooledMemoryStreamManager::LargeBufferInUseSize(int32_t slot) const noexcept {
  // Slots outside 0..poolCount_ read as 0 rather than indexing past the array.
  return slot >= 0 && slot <= poolCount_ ? largePoolInUse_[slot].load(std::memory_order_relaxed) : 0;
}

int64_t PooledMemoryStreamManager::LargeBuffersFree() const {
  int64_t count = 0;
  for (int32_t i = 0; i < poolCount_; ++i) {
    // Pools are locked one at a time, so the total is not one instant's count.
    std::lock_guard lock(largePools_[i].mutex);
    count += static_cast<int64_t>(largePools_[i].buffers.size());
  }
  return count;
}

int64_t PooledMemoryStreamManager::SmallBlocksFree() const {
  std::lock_guard lock(smallPoolMutex_);
  return static_cast<int64_t>(smallPool_.size());
}

// ---- Notifications -----------------------------------------------------------------------------

void PooledMemoryStreamManager::ReportBlockCreated() const {
  // In-use is read once and the same value goes to both the trace and the record.
  const int64_t inUse = SmallPoolInUseSize();
  Events::Writer().MemoryStreamNewBlockCreated(inUse);
  if (blockCreated_.HasHandlers()) {
    blockCreated_.Raise(*this, BlockCreatedEventArgs{inUse});
  }
}

void PooledMemoryStreamManager::ReportLargeBufferCreated(const Guid& id, const StreamTag& tag, int64_t requiredSize,
                                                         bool pooled, const CallStackText& callStack) const {
  const int64_t inUse = LargePoolInUseSize();
  // Pooled and unpooled buffers go to different trace operations; only the unpooled one carries
  // the call stack.
  if (pooled) {
    Events::Writer().MemoryStreamNewLargeBufferCreated(requiredSize, inUse);
  } else {
    Events::Writer().MemoryStreamNonPooledLargeBufferCreated(requiredSize, callStack);
  }
  if (largeBufferCreated_.HasHandlers()) {
    largeBufferCreated_.Raise(*this, LargeBufferCreatedEventArgs{id, tag, requiredSize, inUse, pooled, callStack});
  }
}

void PooledMemoryStreamManager::ReportBufferDiscarded(const Guid& id, const StreamTag& tag,
                                                      MemoryStreamBufferType bufferType,
                                                      MemoryStreamDiscardReason reason) const {
  Events::Writer().MemoryStreamDiscardBuffer(bufferType, tag, reason);
  if (bufferDiscarded_.HasHandlers()) {
    bufferDiscarded_.Raise(*this, BufferDiscardedEventArgs{id, tag, bufferType, reason});
  }
}

void PooledMemoryStreamManager::ReportStreamCreated(const Guid& id, const StreamTag& tag, int64_t requestedSize,
                                                    int64_t actualSize) const {
  Events::Writer().MemoryStreamCreated(id, tag, requestedSize, actualSize);
  if (streamCreated_.HasHandlers()) {
    streamCreated_.Raise(*this, StreamCreatedEventArgs{id, tag, requestedSize, actualSize});
  }
}

void PooledMemoryStreamManager::ReportStreamDisposed(const Guid& id, const StreamTag& tag, Platform::TimeSpan lifetime,
                                                     const CallStackText& allocationStack,
                                                     const CallStackText& disposeStack) const {
  Events::Writer().MemoryStreamDisposed(id, tag, lifetime);
  if (streamDisposed_.HasHandlers()) {
    streamDisposed_.Raise(*this, StreamDisposedEventArgs{id, tag, allocationStack, disposeStack, lifetime});
  }
}

void PooledMemoryStreamManager::ReportStreamDoubleDisposed(const Guid& id, const StreamTag& tag,
                                                           const CallStackText& allocationStack,
                                                           const CallStackText& disposeStack1,
                                                           const CallStackText& disposeStack2) const {
  Events::Writer().MemoryStreamDoubleDispose(id, tag);
  if (streamDoubleDisposed_.HasHandlers()) {
    streamDoubleDisposed_.Raise(
        *this, StreamDoubleDisposedEventArgs{id, tag, allocationStack, disposeStack1, disposeStack2});
  }
}

void PooledMemoryStreamManager::ReportStreamFinalized(const Guid& id, const StreamTag& tag,
                                                      const CallStackText& allocationStack) const {
  Events::Writer().MemoryStreamFinalized(id, tag);
  if (streamFinalized_.HasHandlers()) {
    streamFinalized_.Raise(*this, StreamFinalizedEventArgs{id, tag, allocationStack});
  }
}

void PooledMemoryStreamManager::ReportStreamLength(int64_t length) const {
  // This notification has no trace operation; it is raised only when subscribed.
  if (streamLength_.HasHandlers()) {
    streamLength_.Raise(*this, StreamLengthEventArgs{length});
  }
}

void PooledMemoryStreamManager::ReportStreamToArray(const Guid& id, const StreamTag& tag, const CallStackText& stack,
                                                    int64_t length) const {
  Events::Writer().MemoryStreamToArray(id, tag, length);
  if (streamConvertedToArray_.HasHandlers()) {
    streamConvertedToArray_.Raise(*this, StreamConvertedToArrayEventArgs{id, tag, stack, length});
  }
}

void PooledMemoryStreamManager::ReportStreamOverCapacity(const Guid& id, const StreamTag& tag,
                                                         int64_t requestedCapacity, int64_t maximumCapacity,
                                                         const CallStackText& allocationStack) const {
  Events::Writer().MemoryStreamOverCapacity(id, tag, requestedCapacity, maximumCapacity);
  if (streamOverCapacity_.HasHandlers()) {
    streamOverCapacity_.Raise(
        *this, StreamOverCapacityEventArgs{id, tag, requestedCapacity, maximumCapacity, allocationStack});
  }
}

void PooledMemoryStreamManager::ReportUsageReport() const {
  if (usageReport_.HasHandlers()) {
    // The four counters are read one after another, and only when someone subscribes.
    usageReport_.Raise(*this, UsageReportEventArgs{SmallPoolInUseSize(), SmallPoolFreeSize(), LargePoolInUseSize(),
                                                   LargePoolFreeSize()});
  }
}

}  // namespace PooledStreams
