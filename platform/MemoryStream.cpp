/*
 * Implements a byte stream over one of three memories picked at construction: an owned growable
 * vector, a caller's span, or a read-only view into shared bytes. Memory() and WritableMemory()
 * choose among them by form_. length_ and position_ are kept apart from the memory's size, which
 * acts as capacity. Reads copy between position_ and length_. Writes check the length limit, then
 * EnsureCapacity grows the owned form only, and Extend zero-fills any gap before the copy. Dispose
 * only clears open_, so members that skip ThrowIfClosed keep working afterwards.
 */
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// Floor for a grown capacity: a first 1-byte write into an empty stream reserves 256 bytes.
constexpr int64_t kMinimumGrowth = 256;

// Every caller passes a value already known to be non-negative; a negative one would wrap to a
// huge size_t.
size_t ToSize(int64_t value) { return static_cast<size_t>(value); }

}  // namespace

MemoryStream::MemoryStream() : form_(Form::Expandable), writable_(true) {}

MemoryStream::MemoryStream(int32_t capacity) : form_(Form::Expandable), writable_(true) {
  if (capacity < 0) {
    throw ArgumentOutOfRangeException("capacity", Wordings::NeedNonNegative);
  }
  // The requested capacity becomes zeroed owned bytes, while length_ stays 0, so they are spare
  // room rather than content.
  owned_.resize(ToSize(capacity));
}

MemoryStream::MemoryStream(std::span<uint8_t> buffer, bool writable)
    : form_(Form::Fixed), fixed_(buffer), writable_(writable) {
  if (buffer.size() > ToSize(kMaxLength)) {
    throw ArgumentOutOfRangeException("buffer", Wordings::StreamLength);
  }
  // The whole buffer starts as readable content. EnsureCapacity refuses to grow a fixed form, so
  // the capacity never exceeds the buffer.
  length_ = static_cast<int64_t>(buffer.size());
}

MemoryStream::MemoryStream(SharedBytes buffer) : form_(Form::Shared), writable_(false) {
  if (!buffer) {
    throw ArgumentNullException("buffer");
  }
  if (buffer->size() > ToSize(kMaxLength)) {
    throw ArgumentOutOfRangeException("buffer", Wordings::StreamLength);
  }
  // The view is taken before the move, because buffer is null afterwards; shared_ then keeps the
  // viewed vector alive.
  sharedView_ = std::span<const uint8_t>(*buffer);
  shared_ = std::move(buffer);
  length_ = static_cast<int64_t>(sharedView_.size());
}

MemoryStream::MemoryStream(SharedBytes buffer, int32_t index, int32_t count)
    : form_(Form::Shared), writable_(false) {
  if (!buffer) {
    throw ArgumentNullException("buffer");
  }
  if (index < 0) {
    throw ArgumentOutOfRangeException("index", Wordings::NeedNonNegative);
  }
  if (count < 0) {
    throw ArgumentOutOfRangeException("count", Wordings::NeedNonNegative);
  }
  // The comparison is done in 64 bits so an index near INT32_MAX cannot overflow. With size 8,
  // index 4 and count 5, 5 > 4 rejects. Index 9 makes the right side -1, so even count 0 fails.
  if (static_cast<int64_t>(count) > static_cast<int64_t>(buffer->size()) - index) {
    throw ArgumentException(Wordings::InvalidOffLen);
  }
  sharedView_ = std::span<const uint8_t>(*buffer).subspan(ToSize(index), ToSize(count));
  shared_ = std::move(buffer);
  length_ = count;
}

MemoryStream::~MemoryStream() { DisposeFromDestructor(); }

// Releases nothing, which is why ToArray and GetBuffer still answer after Dispose.
void MemoryStream::Dispose(bool /*disposing*/) { open_ = false; }

int64_t MemoryStream::Length() const {
  ThrowIfClosed();
  return length_;
}

int64_t MemoryStream::Position() const {
  ThrowIfClosed();
  return position_;
}

void MemoryStream::SetPosition(int64_t value) {
  if (value < 0) {
    throw ArgumentOutOfRangeException("value", Wordings::NeedNonNegative);
  }
  ThrowIfClosed();
  // The value is not bounded by length_: past the end, Read returns 0 and a later Write zero-fills
  // the gap.
  position_ = value;
}

int32_t MemoryStream::Read(std::span<uint8_t> buffer) {
  ThrowIfClosed();
  if (position_ >= length_ || buffer.empty()) {
    return 0;
  }
  // Capped at INT32_MAX so the count fits the int32_t result. With 10 bytes left and a 4-byte
  // buffer, it copies 4.
  size_t count = std::min({buffer.size(), ToSize(length_ - position_), ToSize(INT32_MAX)});
  std::memcpy(buffer.data(), Memory().data() + position_, count);
  position_ += static_cast<int64_t>(count);
  return static_cast<int32_t>(count);
}

int32_t MemoryStream::ReadByte() {
  ThrowIfClosed();
  if (position_ >= length_) {
    return -1;
  }
  // The byte widens to 0..255, so it never collides with the -1 end marker.
  return Memory()[ToSize(position_++)];
}

void MemoryStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfClosed();
  ThrowIfNotWritable();
  if (buffer.empty()) {
    return;
  }
  // Clamping to kMaxLength + 1 keeps any span size representable in int64_t while still failing
  // the next check.
  int64_t count = static_cast<int64_t>(std::min(buffer.size(), ToSize(kMaxLength) + 1));
  // This is position_ + count > kMaxLength without overflow. At position kMaxLength - 1 with 2
  // bytes, kMaxLength - 1 > kMaxLength - 2 throws before anything changes.
  if (count > kMaxLength || position_ > kMaxLength - count) {
    throw IOException(Wordings::StreamTooLong);
  }
  int64_t end = position_ + count;
  EnsureCapacity(end);
  if (position_ > length_) {
    // Zeroing the gap hides stale bytes in the capacity, such as those left by a shortening
    // SetLength or those in a fixed caller's buffer.
    Extend(position_);
  }
  // WritableMemory has no shared case; ThrowIfNotWritable above keeps shared streams from getting
  // here.
  std::memcpy(WritableMemory().data() + position_, buffer.data(), ToSize(count));
  position_ = end;
  // A write that lies inside the content leaves length_ unchanged.
  length_ = std::max(length_, end);
}

void MemoryStream::WriteByte(uint8_t value) { Write(std::span<const uint8_t>(&value, 1)); }

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  ThrowIfClosed();
  ValidateSeekOrigin(origin);
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : length_;
  position_ = SeekTarget(base, offset);
  return position_;
}

void MemoryStream::SetLength(int64_t value) {
  // The range is checked before ThrowIfClosed, so a closed stream given a bad value still raises
  // ArgumentOutOfRangeException.
  if (value < 0 || value > kMaxLength) {
    throw ArgumentOutOfRangeException("value", Wordings::StreamLength);
  }
  ThrowIfClosed();
  ThrowIfNotWritable();
  // Growing zero-fills the new bytes. Shrinking only moves length_, leaving old bytes in the
  // capacity for Extend to clear if the stream grows again.
  if (value > length_) {
    EnsureCapacity(value);
    Extend(value);
  } else {
    length_ = value;
  }
  position_ = std::min(position_, value);
}

void MemoryStream::Flush() { ThrowIfClosed(); }

void MemoryStream::CopyTo(Stream& destination, int32_t bufferSize) {
  // bufferSize is only validated; the rest goes out in one Write.
  if (bufferSize <= 0) {
    throw ArgumentOutOfRangeException("bufferSize", Wordings::NeedPositive);
  }
  ThrowIfClosed();
  if (position_ >= length_) {
    return;
  }
  std::span<const uint8_t> rest = Memory().subspan(ToSize(position_), ToSize(length_ - position_));
  // The position moves first, so copying a stream into itself appends at its end.
  position_ = length_;
  if (&destination == this) {
    // Writing to ourselves may move the memory the span points into.
    Bytes copy(rest.begin(), rest.end());
    destination.Write(copy);
  } else {
    destination.Write(rest);
  }
}

Bytes MemoryStream::ToArray() const {
  std::span<const uint8_t> memory = Memory();
  // Takes no closed check and copies only the first length_ bytes of the capacity.
  return Bytes(memory.begin(), memory.begin() + length_);
}

std::span<uint8_t> MemoryStream::GetBuffer() {
  if (form_ != Form::Expandable) {
    throw UnauthorizedAccessException(Wordings::MemoryStreamBufferHidden);
  }
  return owned_;
}

bool MemoryStream::TryGetBuffer(std::span<uint8_t>& content) {
  if (form_ != Form::Expandable) {
    content = {};
    return false;
  }
  // first(length_) trims the capacity down to the content.
  content = std::span<uint8_t>(owned_).first(ToSize(length_));
  return true;
}

void MemoryStream::ThrowIfClosed() const {
  if (!open_) {
    throw ObjectDisposedException({}, Wordings::StreamClosed);
  }
}

void MemoryStream::ThrowIfNotWritable() const {
  if (!writable_) {
    throw NotSupportedException(Wordings::StreamNoWrite);
  }
}

std::span<const uint8_t> MemoryStream::Memory() const {
  switch (form_) {
    case Form::Expandable:
      return owned_;
    case Form::Fixed:
      return fixed_;
    case Form::Shared:
      return sharedView_;
  }
  // Reached only when form_ holds a value outside the enum.
  return {};
}

std::span<uint8_t> MemoryStream::WritableMemory() { return form_ == Form::Fixed ? fixed_ : std::span<uint8_t>(owned_); }

void MemoryStream::EnsureCapacity(int64_t size) {
  int64_t capacity = static_cast<int64_t>(Memory().size());
  if (size <= capacity) {
    return;
  }
  if (form_ != Form::Expandable) {
    throw NotSupportedException(Wordings::MemoryStreamNotExpandable);
  }
  // The new capacity is the largest of the need, 256, and double the old capacity capped at
  // kMaxLength. With capacity 300 and size 301, it is max(301, 256, 600) = 600.
  int64_t grown = std::max({size, kMinimumGrowth, std::min(capacity * 2, kMaxLength)});
  owned_.resize(ToSize(grown));
}

void MemoryStream::Extend(int64_t newLength) {
  std::span<uint8_t> memory = WritableMemory();
  // Needs newLength within the capacity, which every caller secures with EnsureCapacity first.
  std::fill(memory.begin() + length_, memory.begin() + newLength, uint8_t{0});
  length_ = newLength;
}

}  // namespace Platform
