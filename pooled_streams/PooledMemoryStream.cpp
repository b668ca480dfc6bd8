/*
 * Keeps a stream's bytes either in a list of equal-sized pooled blocks or in one pooled large
 * buffer, and does every read, write, seek and copy by turning a byte position into a block index
 * and offset, or an index into the large buffer. Growth goes through EnsureCapacity, which checks
 * StreamCapacityLimit and then Grow; Grow appends cleared blocks or moves the content to a bigger
 * large buffer. GetBuffer is the one step that switches block mode to large-buffer mode, and from
 * then on largeMode_ routes every helper to largeBuffer_. Dispose reports to the manager and then
 * ReturnMemory gives back blocks, the large buffer and any buffers set aside.
 */
#include "pooled_streams/PooledMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "platform/Exception.h"
#include "platform/Number.h"
#include "platform/StackTrace.h"
#include "platform/Wordings.h"
#include "pooled_streams/PooledMemoryStreamManager.h"

namespace PooledStreams {

using Platform::Bytes;

namespace {

// The cap on Position in large-buffer mode and on Length for TryGetBuffer, taken from the manager.
constexpr int64_t kMaximumArrayLength = PooledMemoryStreamManager::kMaximumArrayLength;

// Callers pass only values already known to be non-negative; a negative value would wrap to a huge
// size_t.
size_t ToSize(int64_t value) { return static_cast<size_t>(value); }

// With capture off no stack trace is taken at all, so disabled diagnostics cost nothing.
CallStackText CaptureIf(bool capture) {
  return capture ? CallStackText(Platform::StackTrace::Current()) : std::nullopt;
}

}  // namespace

PooledMemoryStream::PooledMemoryStream(std::shared_ptr<PooledMemoryStreamManager> manager, const Platform::Guid& id,
                                       StreamTag tag, int64_t requestedSize,
                                       std::optional<Bytes> initialLargeBuffer)
    : manager_(std::move(manager)), id_(id), tag_(std::move(tag)), created_(std::chrono::steady_clock::now()) {
  // Checked before anything else, because every later step reads the manager's options.
  if (!manager_) {
    throw Platform::ArgumentNullException("manager");
  }
  const PooledMemoryStreamManager::Options& options = *manager_->OptionsRecord();
  blockSize_ = options.BlockSize;
  // Every block division and modulo below depends on a positive block size.
  if (blockSize_ <= 0) {
    throw Platform::InvalidOperationException("BlockSize must be a positive number");
  }
  // A zero or small request still gets one full block. For example requestedSize 50 MB with
  // BlockSize 131072 checks 50 MB against the limit, but reported becomes 1048576 and Grow takes 8
  // blocks.
  const int64_t actual = std::max<int64_t>(requestedSize, blockSize_);
  int64_t reported = actual;
  if (initialLargeBuffer) {
    largeBuffer_ = std::move(*initialLargeBuffer);
    // The given buffer may hold another user's bytes, so it is cleared before the stream can
    // expose it.
    std::fill(largeBuffer_.begin(), largeBuffer_.end(), uint8_t{0});
    largeMode_ = true;
  } else {
    // A declared size comes from untrusted input: check it against the limit, but reserve only a
    // bounded amount and let writes grow the stream.
    CheckCapacityLimit(actual);
    reported = std::min(actual, kMaximumReservation);
  }
  try {
    if (!largeMode_) {
      Grow(reported);
    }
    // The allocation stack is captured before the created report, so the report and later
    // diagnostics can carry it.
    allocationStack_ = CaptureIf(options.CaptureCallStacks);
    manager_->ReportStreamCreated(id_, tag_, requestedSize, reported);
    manager_->ReportUsageReport();
  } catch (...) {
    // ReturnMemory gives back whatever Grow already took, so a failed constructor leaks no pooled
    // blocks.
    try {
      ReturnMemory();
    } catch (...) {
      // The constructor's own failure is the one to report.
    }
    throw;
  }
}

// A destroyed stream still goes through disposal so its memory reaches the pool.
PooledMemoryStream::~PooledMemoryStream() { DisposeFromDestructor(); }

// ---- Capacity ----------------------------------------------------------------------------------

void PooledMemoryStream::CheckCapacityLimit(int64_t capacity) const {
  // A limit of zero or less means no limit.
  const int64_t limit = manager_->OptionsRecord()->StreamCapacityLimit;
  if (limit > 0 && capacity > limit) {
    manager_->ReportStreamOverCapacity(id_, tag_, capacity, limit, allocationStack_);
    throw Platform::OutOfMemoryException("Requested capacity is too large: " + std::to_string(capacity) +
                                         ". Limit is " + std::to_string(limit) + ".");
  }
}

// Every growth path from writes, SetLength and SetCapacity comes through here, so the limit
// applies to each of them.
void PooledMemoryStream::EnsureCapacity(int64_t newCapacity) {
  CheckCapacityLimit(newCapacity);
  Grow(newCapacity);
}

// Grow never shrinks: a request at or below the current capacity returns without changes in either
// mode.
void PooledMemoryStream::Grow(int64_t newCapacity) {
  if (largeMode_) {
    if (static_cast<int64_t>(largeBuffer_.size()) >= newCapacity) return;
    Bytes bigger = manager_->GetLargeBuffer(newCapacity, id_, tag_);
    // Only the first length_ bytes are content; the rest of the new buffer is cleared so another
    // user's bytes never show through GetBuffer.
    CopyOut(0, std::span<uint8_t>(bigger).first(ToSize(length_)));
    std::fill(bigger.begin() + static_cast<ptrdiff_t>(length_), bigger.end(), uint8_t{0});
    // The old buffer is handed on only after the new one holds the content, so a failed
    // GetLargeBuffer leaves the stream intact.
    ReleaseLargeBuffer(std::exchange(largeBuffer_, std::move(bigger)));
    return;
  }
  if (CurrentCapacity() >= newCapacity) return;
  // needed is only a reservation size for blocks_ (one more than a whole number of blocks); the
  // block count itself is worked out from missing below.
  const int64_t needed = newCapacity / blockSize_ + 1;
  if (needed > static_cast<int64_t>(blocks_.max_size())) {
    throw Platform::OutOfMemoryException();
  }
  if (ToSize(needed) > blocks_.capacity()) {
    // Doubling the vector's capacity keeps repeated small growths from reallocating blocks_ each
    // time.
    blocks_.reserve(std::max(ToSize(needed), std::min(blocks_.capacity() * 2, blocks_.max_size())));
  }
  const int64_t missing = newCapacity - CurrentCapacity();
  // Rounds up to whole blocks: with BlockSize 4096, one block held and newCapacity 10000, missing
  // is 5904, giving 1 + 1 = 2 blocks and 12288 bytes in all.
  AppendBlocks(missing / blockSize_ + (missing % blockSize_ != 0 ? 1 : 0));
}

void PooledMemoryStream::AppendBlocks(int64_t count) {
  // Blocks before first belong to the stream already; only those from first on are this call's.
  const size_t first = blocks_.size();
  // Gives back the blocks appended by this call, which may not all be cleared yet.
  auto giveBack = [&] {
    std::vector<Bytes> appended(std::make_move_iterator(blocks_.begin() + static_cast<ptrdiff_t>(first)),
                                std::make_move_iterator(blocks_.end()));
    blocks_.resize(first);
    manager_->ReturnBlocks(appended, id_, tag_);
  };
  int64_t created = 0;
  try {
    // GetBlocks appends to blocks_ directly and returns how many of the appended blocks it newly
    // made.
    created = manager_->GetBlocks(count, blocks_);
  } catch (...) {
    if (blocks_.size() > first) giveBack();  // out of memory halfway
    throw;
  }
  // Only the last block is compared, since all blocks appended by one GetBlocks call come from the
  // manager's current size.
  if (blocks_.back().size() != static_cast<size_t>(blockSize_)) {
    // BlockSize changed while this stream holds blocks of the old size: mixing sizes would break
    // the block arithmetic, so the new blocks go back and the stream stops growing.
    giveBack();
    throw Platform::InvalidOperationException("BlockSize changed while the stream held blocks of the former size.");
  }
  // Reused blocks hold what their last user left there; new ones are zero-filled already.
  const size_t reusedEnd = blocks_.size() - static_cast<size_t>(created);
  for (size_t i = first; i < reusedEnd; ++i) {
    std::memset(blocks_[i].data(), 0, blocks_[i].size());
  }
}

void PooledMemoryStream::ReleaseLargeBuffer(Bytes&& buffer) {
  // Without ReturnBuffersEagerly the old buffer stays in dirtyBuffers_ until ReturnMemory at
  // Dispose.
  if (manager_->OptionsRecord()->ReturnBuffersEagerly) {
    manager_->ReturnLargeBuffer(std::move(buffer), id_, tag_);
  } else {
    dirtyBuffers_.push_back(std::move(buffer));
  }
}

int64_t PooledMemoryStream::CurrentCapacity() const noexcept {
  // In large-buffer mode any blocks still kept are not counted; only largeBuffer_ is.
  return largeMode_ ? static_cast<int64_t>(largeBuffer_.size()) : static_cast<int64_t>(blocks_.size()) * blockSize_;
}

int64_t PooledMemoryStream::Capacity64() const {
  CheckDisposed();
  return CurrentCapacity();
}

int32_t PooledMemoryStream::Capacity() const {
  const int64_t capacity = Capacity64();
  // Large buffers stay within kMaximumArrayLength, so only block mode can exceed int32.
  if (!largeMode_ && capacity > INT32_MAX) {
    throw Platform::InvalidOperationException("Capacity is larger than int.MaxValue. Use Capacity64 instead.");
  }
  return static_cast<int32_t>(capacity);
}

void PooledMemoryStream::SetCapacity(int32_t value) {
  CheckDisposed();
  // A negative value changes nothing, because Grow returns when capacity already exceeds the
  // request.
  EnsureCapacity(value);
}

// ---- Copies within the memory ------------------------------------------------------------------

void PooledMemoryStream::CopyIn(int64_t at, std::span<const uint8_t> source) {
  // Callers must have grown the memory to cover [at, at + size) beforehand; no bounds are checked
  // here.
  if (source.empty()) return;
  if (largeMode_) {
    std::memcpy(largeBuffer_.data() + at, source.data(), source.size());
    return;
  }
  // For example at 10000 with BlockSize 4096 starts in block 2 at offset 1808, copies 2288 bytes
  // there, then continues at offset 0 of block 3.
  size_t index = ToSize(at / blockSize_);
  size_t offset = ToSize(at % blockSize_);
  while (!source.empty()) {
    const size_t amount = std::min(static_cast<size_t>(blockSize_) - offset, source.size());
    std::memcpy(blocks_[index].data() + offset, source.data(), amount);
    source = source.subspan(amount);
    ++index;
    offset = 0;
  }
}

void PooledMemoryStream::CopyOut(int64_t from, std::span<uint8_t> destination) const {
  if (destination.empty()) return;
  if (largeMode_) {
    std::memcpy(destination.data(), largeBuffer_.data() + from, destination.size());
    return;
  }
  // The same block walk as CopyIn, in the other direction.
  size_t index = ToSize(from / blockSize_);
  size_t offset = ToSize(from % blockSize_);
  while (!destination.empty()) {
    const size_t amount = std::min(static_cast<size_t>(blockSize_) - offset, destination.size());
    std::memcpy(destination.data(), blocks_[index].data() + offset, amount);
    destination = destination.subspan(amount);
    ++index;
    offset = 0;
  }
}

// Clears the gap between the old Length and a new end, so bytes from an earlier longer content or
// a reused block never reappear as content.
void PooledMemoryStream::ZeroRange(int64_t from, int64_t to) {
  if (from >= to) return;
  if (largeMode_) {
    std::memset(largeBuffer_.data() + from, 0, ToSize(to - from));
    return;
  }
  size_t index = ToSize(from / blockSize_);
  size_t offset = ToSize(from % blockSize_);
  int64_t left = to - from;
  while (left > 0) {
    const size_t amount = std::min(static_cast<size_t>(blockSize_) - offset, ToSize(left));
    std::memset(blocks_[index].data() + offset, 0, amount);
    left -= static_cast<int64_t>(amount);
    ++index;
    offset = 0;
  }
}

// A position at or past Length reads nothing rather than failing.
int64_t PooledMemoryStream::InternalRead(std::span<uint8_t> destination, int64_t from) const {
  if (length_ - from <= 0) return 0;
  const int64_t amount = std::min(static_cast<int64_t>(destination.size()), length_ - from);
  CopyOut(from, destination.first(ToSize(amount)));
  return amount;
}

// ---- Stream members ----------------------------------------------------------------------------

int64_t PooledMemoryStream::Length() const {
  CheckDisposed();
  return length_;
}

int64_t PooledMemoryStream::Position() const {
  CheckDisposed();
  return position_;
}

void PooledMemoryStream::SetPosition(int64_t value) {
  CheckDisposed();
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value", "value must be non-negative.");
  }
  if (largeMode_ && value > kMaximumArrayLength) {
    throw Platform::InvalidOperationException(
        "Once the stream is converted to a single large buffer, position cannot be set past " +
        std::to_string(kMaximumArrayLength) + ".");
  }
  position_ = value;
}

int32_t PooledMemoryStream::Read(std::span<uint8_t> buffer) {
  CheckDisposed();
  // The span is capped at INT32_MAX bytes so the count fits the int32 result.
  const int64_t read = InternalRead(buffer.first(std::min<size_t>(buffer.size(), INT32_MAX)), position_);
  position_ += read;
  return static_cast<int32_t>(read);
}

int32_t PooledMemoryStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return SafeRead(buffer, offset, count, position_);
}

int32_t PooledMemoryStream::ReadByte() { return SafeReadByte(position_); }

int32_t PooledMemoryStream::SafeRead(std::span<uint8_t> buffer, int32_t offset, int32_t count, int64_t& position) {
  CheckDisposed();
  if (offset < 0) {
    throw Platform::ArgumentOutOfRangeException("offset", "offset cannot be negative.");
  }
  if (count < 0) {
    throw Platform::ArgumentOutOfRangeException("count", "count cannot be negative.");
  }
  // Summed in 64 bits so offset + count cannot overflow int32.
  if (static_cast<int64_t>(offset) + count > static_cast<int64_t>(buffer.size())) {
    throw Platform::ArgumentException("buffer length must be at least offset + count.");
  }
  if (position < 0) {
    throw Platform::ArgumentOutOfRangeException("position", Platform::Wordings::NeedNonNegative);
  }
  // Reads at the caller's position, so Position itself is left untouched.
  const int64_t read = InternalRead(buffer.subspan(ToSize(offset), ToSize(count)), position);
  position += read;
  return static_cast<int32_t>(read);
}

int32_t PooledMemoryStream::SafeReadByte(int64_t& position) {
  CheckDisposed();
  if (position < 0) {
    throw Platform::ArgumentOutOfRangeException("position", Platform::Wordings::NeedNonNegative);
  }
  // -1 marks the end of the content, as ReadByte callers expect.
  if (position >= length_) return -1;
  const uint8_t value = largeMode_ ? largeBuffer_[ToSize(position)]
                                   : blocks_[ToSize(position / blockSize_)][ToSize(position % blockSize_)];
  ++position;
  return value;
}

void PooledMemoryStream::Write(std::span<const uint8_t> buffer) {
  CheckDisposed();
  int64_t end = 0;
  // An end past INT64_MAX fails before any memory or state changes.
  if (__builtin_add_overflow(position_, static_cast<int64_t>(buffer.size()), &end)) {
    throw Platform::IOException(Platform::Wordings::StreamTooLong);
  }
  // Growth happens first, so a capacity or allocation failure leaves Length, Position and content
  // unchanged.
  EnsureCapacity(end);
  // When Position lies past Length, for example Length 10, Position 20 and 5 bytes, bytes 10 to 20
  // are cleared, 20 to 25 written, and Length becomes 25.
  ZeroRange(length_, position_);
  CopyIn(position_, buffer);
  position_ = end;
  // An empty buffer still moves Length up to Position.
  length_ = std::max(length_, end);
}

void PooledMemoryStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  CheckDisposed();
  if (offset < 0) {
    throw Platform::ArgumentOutOfRangeException("offset", "offset must be in the range of 0 - buffer.Length-1.");
  }
  if (count < 0) {
    throw Platform::ArgumentOutOfRangeException("count", "count must be non-negative.");
  }
  // When offset exceeds the buffer's size the right side is negative, so any count fails this
  // check.
  if (static_cast<int64_t>(count) > static_cast<int64_t>(buffer.size()) - offset) {
    throw Platform::ArgumentException(Platform::Wordings::InvalidOffLen);
  }
  Write(buffer.subspan(ToSize(offset), ToSize(count)));
}

void PooledMemoryStream::WriteByte(uint8_t value) {
  CheckDisposed();
  // Guards position_ + 1 below from overflowing.
  if (position_ == INT64_MAX) {
    throw Platform::IOException(Platform::Wordings::StreamTooLong);
  }
  const int64_t end = position_ + 1;
  // The capacity step runs only when Position lies past the memory held, sparing the common
  // in-range write a function call.
  if (largeMode_ ? position_ >= static_cast<int64_t>(largeBuffer_.size())
                 : position_ / blockSize_ >= static_cast<int64_t>(blocks_.size())) {
    EnsureCapacity(end);
  }
  ZeroRange(length_, position_);
  if (largeMode_) {
    largeBuffer_[ToSize(position_)] = value;
  } else {
    blocks_[ToSize(position_ / blockSize_)][ToSize(position_ % blockSize_)] = value;
  }
  position_ = end;
  length_ = std::max(length_, end);
}

// Seek allows any non-negative target in either mode, unlike SetPosition.
int64_t PooledMemoryStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  CheckDisposed();
  int64_t base = 0;
  switch (origin) {
    case Platform::SeekOrigin::Begin:
      base = 0;
      break;
    case Platform::SeekOrigin::Current:
      base = position_;
      break;
    case Platform::SeekOrigin::End:
      base = length_;
      break;
    default:
      // A value outside the three named origins is rejected before Position is touched.
      throw Platform::ArgumentException("Invalid seek origin.", "loc");
  }
  int64_t target = 0;
  // An overflowing sum is treated the same as a negative target.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    throw Platform::IOException("Seek before beginning.");
  }
  position_ = target;
  return position_;
}

void PooledMemoryStream::SetLength(int64_t value) {
  CheckDisposed();
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value", "value must be non-negative.");
  }
  // Shrinking changes no memory here: the bytes past the new Length stay until a later growth
  // clears them with ZeroRange.
  EnsureCapacity(value);
  ZeroRange(length_, value);
  length_ = value;
  // Position is pulled back only when it lay past the new end.
  position_ = std::min(position_, value);
}

// ---- Whole content -----------------------------------------------------------------------------

std::span<uint8_t> PooledMemoryStream::GetBuffer() {
  CheckDisposed();
  if (largeMode_) return largeBuffer_;
  // A single block is already contiguous, so the stream stays in block mode.
  if (blocks_.size() == 1) return blocks_.front();

  // The large buffer is as long as all blocks together, so Capacity64 is unchanged by the switch.
  Bytes buffer = manager_->GetLargeBuffer(CurrentCapacity(), id_, tag_);
  CopyOut(0, std::span<uint8_t>(buffer).first(ToSize(length_)));
  std::fill(buffer.begin() + static_cast<ptrdiff_t>(length_), buffer.end(), uint8_t{0});
  largeBuffer_ = std::move(buffer);
  // The switch is one-way: nothing here ever sets largeMode_ back to false.
  largeMode_ = true;
  // Without ReturnBuffersEagerly the blocks stay in blocks_ and ReturnMemory gives them back at
  // Dispose.
  if (!blocks_.empty() && manager_->OptionsRecord()->ReturnBuffersEagerly) {
    try {
      manager_->ReturnBlocks(blocks_, id_, tag_);
    } catch (...) {
      blocks_.clear();  // the manager has counted them back already
      throw;
    }
    blocks_.clear();
  }
  return largeBuffer_;
}

bool PooledMemoryStream::TryGetBuffer(std::span<uint8_t>& segment) {
  CheckDisposed();
  segment = {};
  // Checked first so a span length that kMaximumArrayLength would refuse is never asked for.
  if (length_ > kMaximumArrayLength) return false;
  try {
    segment = GetBuffer().first(ToSize(length_));
    return true;
  } catch (const Platform::OutOfMemoryException&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

Bytes PooledMemoryStream::ToArray() {
  CheckDisposed();
  const PooledMemoryStreamManager::Options& options = *manager_->OptionsRecord();
  // The report goes out before the RejectToArray check, so even a refused call is reported.
  manager_->ReportStreamToArray(id_, tag_, CaptureIf(options.CaptureCallStacks), length_);
  if (options.RejectToArray) {
    throw Platform::NotSupportedException(
        "The underlying PooledMemoryStreamManager is configured to not allow calls to ToArray.");
  }
  Bytes result(ToSize(length_));
  CopyOut(0, result);
  return result;
}

void PooledMemoryStream::WriteTo(Platform::Stream* destination, int64_t offset, int64_t count) {
  CheckDisposed();
  if (destination == nullptr) {
    throw Platform::ArgumentNullException("stream");
  }
  int64_t end = 0;
  // A negative count passes this check and then writes nothing in WriteRange.
  if (offset < 0 || __builtin_add_overflow(offset, count, &end) || end > length_) {
    throw Platform::ArgumentOutOfRangeException(
        "", "offset must not be negative and offset + count must not exceed the length of the stream.");
  }
  WriteRange(*destination, offset, count, nullptr);
}

void PooledMemoryStream::CopyTo(Platform::Stream& destination, int32_t /*bufferSize*/) {
  CheckDisposed();
  // WriteTo leaves Position where it was, so CopyTo does not advance it.
  WriteTo(&destination, position_, length_ - position_);
}

void PooledMemoryStream::CopyToAsync(Platform::Stream* destination, int32_t /*bufferSize*/,
                                     const Platform::CancellationToken& token) {
  CheckDisposed();
  if (destination == nullptr) {
    throw Platform::ArgumentNullException("destination");
  }
  if (length_ == 0) return;
  const int64_t start = position_;
  const int64_t count = length_ - start;
  // Position moves before any write, so it stays at Length even when a write fails or the token
  // cancels.
  position_ = length_;
  WriteRange(*destination, start, count, &token);
}

void PooledMemoryStream::WriteRange(Platform::Stream& destination, int64_t offset, int64_t count,
                                    const Platform::CancellationToken* token) {
  if (count <= 0) return;
  // Writing to this same stream could grow it and reallocate or replace the memory being read.
  if (&destination == this) {
    // Writing into ourselves may replace the memory being read: copy the range first.
    Bytes copy(ToSize(count));
    CopyOut(offset, copy);
    if (token != nullptr) token->ThrowIfCancellationRequested();
    destination.Write(copy);
    return;
  }
  if (largeMode_) {
    if (token != nullptr) token->ThrowIfCancellationRequested();
    destination.Write(std::span<const uint8_t>(largeBuffer_).subspan(ToSize(offset), ToSize(count)));
    return;
  }
  size_t index = ToSize(offset / blockSize_);
  size_t inBlock = ToSize(offset % blockSize_);
  // One Write per block touched; the first and last may be partial, as inBlock and count limit
  // them.
  while (count > 0) {
    const size_t amount = std::min(static_cast<size_t>(blockSize_) - inBlock, ToSize(count));
    if (token != nullptr) token->ThrowIfCancellationRequested();
    destination.Write(std::span<const uint8_t>(blocks_[index]).subspan(inBlock, amount));
    count -= static_cast<int64_t>(amount);
    ++index;
    inBlock = 0;
  }
}

// ---- Disposal and text -------------------------------------------------------------------------

void PooledMemoryStream::Dispose(bool disposing) {
  if (disposed_) {
    OnDisposeRepeated();
    return;
  }
  // Set first, so a second Dispose reaches OnDisposeRepeated and the members below see the stream
  // as disposed.
  disposed_ = true;
  const auto elapsed = std::chrono::steady_clock::now() - created_;
  // TimeSpan counts 100-nanosecond ticks, hence the division of nanoseconds by 100.
  const Platform::TimeSpan lifetime(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100);
  // Kept so a later double Dispose can report where the first one happened.
  disposeStack_ = CaptureIf(manager_->OptionsRecord()->CaptureCallStacks);

  // The memory goes back even when a subscriber raises; its exception comes out afterwards.
  std::exception_ptr failure;
  try {
    manager_->ReportStreamDisposed(id_, tag_, lifetime, allocationStack_, disposeStack_);
    if (!disposing) {
      manager_->ReportStreamFinalized(id_, tag_, allocationStack_);
    }
    manager_->ReportStreamLength(length_);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    ReturnMemory();
    manager_->ReportUsageReport();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Only the first failure is rethrown, after the memory has gone back.
  if (failure) std::rethrow_exception(failure);
}

void PooledMemoryStream::ReturnMemory() {
  std::exception_ptr failure;
  // Every return step is tried even after one throws, so one failure cannot strand the rest of the
  // memory.
  auto attempt = [&failure](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  if (largeMode_) {
    attempt([&] { manager_->ReturnLargeBuffer(std::move(largeBuffer_), id_, tag_); });
    // Leaves the moved-from buffer in a known empty state.
    largeBuffer_ = Bytes();
  }
  for (Bytes& dirty : dirtyBuffers_) {
    attempt([&] { manager_->ReturnLargeBuffer(std::move(dirty), id_, tag_); });
  }
  dirtyBuffers_.clear();
  if (!blocks_.empty()) {
    attempt([&] { manager_->ReturnBlocks(blocks_, id_, tag_); });
  }
  // blocks_ is cleared even when ReturnBlocks threw, so the blocks cannot be returned twice.
  blocks_.clear();
  if (failure) std::rethrow_exception(failure);
}

void PooledMemoryStream::OnDisposeRepeated() {
  // The third stack is the one of this repeated call, next to the allocation and first-dispose
  // stacks.
  const CallStackText stack = CaptureIf(manager_->OptionsRecord()->CaptureCallStacks);
  manager_->ReportStreamDoubleDisposed(id_, tag_, allocationStack_, disposeStack_, stack);
}

void PooledMemoryStream::ThrowDisposedException() const {
  // A missing tag prints as nothing.
  throw Platform::ObjectDisposedException("The stream with Id " + id_.ToString() + " and Tag " + tag_.value_or("") +
                                          " is disposed.");
}

std::string PooledMemoryStream::ToString() const {
  const std::string head = "Id = " + id_.ToString() + ", Tag = " + tag_.value_or("");
  // Only the length is culture-formatted; Id and Tag are printed as they are.
  const std::string length = Platform::ToString(length_, "N0");  // under the current culture
  if (disposed_) {
    return "Disposed: " + head + ", Final Length: " + length + " bytes";
  }
  return head + ", Length = " + length + " bytes";
}

}  // namespace PooledStreams
