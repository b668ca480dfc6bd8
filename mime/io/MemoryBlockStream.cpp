/*
 * Stores a stream's bytes in a vector of pooled 2048-byte blocks, where byte p lives in block p /
 * 2048 at offset p % 2048. ReadCore and WriteCore walk that mapping piece by piece, so no single
 * copy crosses a block edge. WriteCore and SetLength rent blocks through AddBlocksUpTo before
 * touching them, while SetLength and Dispose hand blocks back to the shared Pool. ZeroRange and
 * the shrink path keep stale bytes past length_ from showing once the stream grows. The
 * constructor rents one block and shrinking never drops below one, so blocks_ is non-empty until
 * Dispose.
 */
#include "mime/io/MemoryBlockStream.h"

#include <algorithm>
#include <cstring>

#include "mime/io/StreamChecks.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace Missive::IO {

namespace {

constexpr const char* kName = "MemoryBlockStream";
constexpr size_t kBlock = MemoryBlockStream::BlockSize;

// MaxLength is formatted with the invariant culture, so the message reads "Cannot exceed
// 4398046509056 bytes" whatever the locale.
[[noreturn]] void ThrowCannotExceed() {
  throw Platform::IOException(Platform::Format(Platform::CultureInfo::InvariantCulture(), "Cannot exceed {0} bytes",
                                               MemoryBlockStream::MaxLength));
}

// A plain call of the C library's copy. Knowing that a piece is at most one block, the compiler
// would expand the copies below into "rep movs", several times slower than the library's vector
// copy for pieces of this size.
[[gnu::noinline]] void CopyBytes(uint8_t* to, const uint8_t* from, size_t count) { std::memcpy(to, from, count); }

}  // namespace

Utils::BufferPool& MemoryBlockStream::Pool() {
  // Never destroyed: streams that outlive static destruction still return their blocks.
  static auto* pool = new Utils::BufferPool(BlockSize, 200);
  return *pool;
}

// Blocks are rented without clearing: a block may still hold an earlier stream's bytes, but bytes
// become readable only by being written or by SetLength growing the stream, which zeroes them.
MemoryBlockStream::MemoryBlockStream() { blocks_.push_back(Pool().Rent(false)); }

MemoryBlockStream::~MemoryBlockStream() { DisposeFromDestructor(); }

void MemoryBlockStream::CheckDisposed() const {
  if (disposed_) Internal::ThrowDisposed(kName);
}

int64_t MemoryBlockStream::Length() const {
  CheckDisposed();
  return length_;
}

int64_t MemoryBlockStream::Position() const {
  CheckDisposed();
  return position_;
}

void MemoryBlockStream::SetPosition(int64_t value) { Seek(value, Platform::SeekOrigin::Begin); }

// Rents blocks until they cover length bytes: 5000 bytes need 3 blocks (6144 bytes), so a stream
// holding 1 block rents 2 more. This method never gives blocks back.
void MemoryBlockStream::AddBlocksUpTo(int64_t length) {
  while (static_cast<int64_t>(blocks_.size()) * BlockSize < length) {
    blocks_.push_back(Pool().Rent(false));
  }
}

// Zeroes [from, to) one block piece at a time, and callers must already hold blocks up to to. From
// 2000 to 4100 it clears the last 48 bytes of block 0, all of block 1 and the first 4 bytes of
// block 2.
void MemoryBlockStream::ZeroRange(int64_t from, int64_t to) {
  while (from < to) {
    const auto block = static_cast<size_t>(from / BlockSize);
    const auto at = static_cast<size_t>(from % BlockSize);
    const auto piece = static_cast<size_t>(std::min<int64_t>(to - from, static_cast<int64_t>(kBlock - at)));
    std::memset(blocks_[block].data() + at, 0, piece);
    from += static_cast<int64_t>(piece);
  }
}

int32_t MemoryBlockStream::Read(std::span<uint8_t> buffer) {
  CheckDisposed();
  return ReadCore(buffer);
}

int32_t MemoryBlockStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  CheckDisposed();
  Internal::ValidateArguments(buffer.size(), offset, count);
  // ReadCore fills only the validated slice and returns how much of it was filled.
  return ReadCore(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

int32_t MemoryBlockStream::ReadCore(std::span<uint8_t> buffer) {
  // A position at or past the length, or at MaxLength, reads nothing and returns 0 instead of
  // throwing.
  if (position_ >= MaxLength || position_ >= length_) {
    return 0;
  }
  // Reads at most the buffer size, capped at INT32_MAX so the count fits the int32 result, and at
  // most the bytes left before length_.
  const size_t count = static_cast<size_t>(
      std::min<int64_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), INT32_MAX), length_ - position_));
  size_t done = 0;
  while (done < count) {
    const auto block = static_cast<size_t>(position_ / BlockSize);
    const auto at = static_cast<size_t>(position_ % BlockSize);
    // Each piece stops at the block edge: from position 2040, a 20-byte read copies 8 bytes from
    // block 0 and 12 from block 1.
    const size_t piece = std::min(count - done, kBlock - at);
    CopyBytes(buffer.data() + done, blocks_[block].data() + at, piece);
    done += piece;
    position_ += static_cast<int64_t>(piece);
  }
  return static_cast<int32_t>(count);
}

void MemoryBlockStream::Write(std::span<const uint8_t> buffer) {
  CheckDisposed();
  WriteCore(buffer);
}

void MemoryBlockStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  CheckDisposed();
  Internal::ValidateArguments(buffer.size(), offset, count);
  WriteCore(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

void MemoryBlockStream::WriteCore(std::span<const uint8_t> buffer) {
  // Both conditions refuse a write whose end would reach MaxLength. The first keeps a huge size
  // out of the sum in the second, so that sum cannot overflow.
  if (buffer.size() >= static_cast<uint64_t>(MaxLength) ||
      position_ + static_cast<int64_t>(buffer.size()) >= MaxLength) {
    ThrowCannotExceed();
  }
  const int64_t end = position_ + static_cast<int64_t>(buffer.size());
  // Blocks are rented before any byte is copied, so the loop can index blocks_ directly.
  AddBlocksUpTo(end);
  size_t done = 0;
  while (done < buffer.size()) {
    const auto block = static_cast<size_t>(position_ / BlockSize);
    const auto at = static_cast<size_t>(position_ % BlockSize);
    const size_t piece = std::min(buffer.size() - done, kBlock - at);
    CopyBytes(blocks_[block].data() + at, buffer.data() + done, piece);
    done += piece;
    position_ += static_cast<int64_t>(piece);
  }
  // Overwriting inside the stream leaves the length as it is; writing past it raises the length to
  // the new position.
  length_ = std::max(length_, position_);
}

int64_t MemoryBlockStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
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
      Internal::ThrowInvalidOrigin();
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    Internal::ThrowIO(Internal::SeekBeforeBegin);
  }
  // A target above MaxLength raises the Cannot exceed text before the end check runs. MaxLength
  // itself passes this check, but on a shorter stream it still fails as beyond the end.
  if (target > MaxLength) ThrowCannotExceed();
  if (target == position_) return position_;
  if (target > length_) Internal::ThrowIO(Internal::SeekBeyondEnd);
  position_ = target;
  return position_;
}

void MemoryBlockStream::SetLength(int64_t value) {
  CheckDisposed();
  if (value < 0 || value > MaxLength) {
    throw Platform::ArgumentOutOfRangeException("value");
  }
  if (value > length_) {
    // Whatever the blocks held past the old length, the new bytes read as zeros.
    AddBlocksUpTo(value);
    // Starting at the old length clears both the new blocks and the unwritten tail of the last
    // held block. Either may hold bytes left by an earlier renter of the pool.
    ZeroRange(length_, value);
  } else if (value < length_) {
    // Pops blocks while more than a whole block lies past value, which never leaves fewer than
    // one. For value 100 and 3 blocks, 6044 and then 3996 exceed 2048, so two blocks go back and
    // one stays.
    while (static_cast<int64_t>(blocks_.size()) * BlockSize - value > BlockSize) {
      Pool().Return(std::move(blocks_.back()));
      blocks_.pop_back();
    }
    // Clears the rest of the block holding the new end, up to where the old content ended, so
    // later growth reads zeros there. For value 100 and old length 5000, bytes 100 to 2047 of
    // block 0 are cleared.
    const auto block = static_cast<size_t>(value / BlockSize);
    const int64_t blockStart = static_cast<int64_t>(block) * BlockSize;
    const auto from = static_cast<size_t>(value - blockStart);
    const auto to = static_cast<size_t>(std::min<int64_t>(length_ - blockStart, BlockSize));
    if (block < blocks_.size() && from < to) {
      std::memset(blocks_[block].data() + from, 0, to - from);
    }
  }
  // Like MeasuringStream, the position is pulled back only when the new length is below it.
  position_ = std::min(position_, value);
  length_ = value;
}

void MemoryBlockStream::Flush() { CheckDisposed(); }

// Gives every block back to the shared pool and empties blocks_, so BlockCount is 0 afterwards and
// a second Dispose finds nothing to return.
void MemoryBlockStream::Dispose(bool /*disposing*/) {
  for (auto& block : blocks_) {
    Pool().Return(std::move(block));
  }
  blocks_.clear();
  disposed_ = true;
}

}  // namespace Missive::IO
