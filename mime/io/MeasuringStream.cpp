/*
 * Implements a write-only stream that only counts bytes. Every write goes through Advance, which
 * moves position_ and raises length_ to it. Seek and SetLength move within those two counters, and
 * reads always throw. Each member defined here except Dispose and the destructor checks disposal
 * first; SetPosition does so through Seek.
 */
#include "mime/io/MeasuringStream.h"

#include <algorithm>

#include "mime/io/StreamChecks.h"
#include "platform/Exception.h"

namespace Missive::IO {

namespace {
constexpr const char* kName = "MeasuringStream";
}  // namespace

MeasuringStream::~MeasuringStream() { DisposeFromDestructor(); }

void MeasuringStream::CheckDisposed() const {
  if (disposed_) Internal::ThrowDisposed(kName);
}

int64_t MeasuringStream::Length() const {
  CheckDisposed();
  return length_;
}

int64_t MeasuringStream::Position() const {
  CheckDisposed();
  return position_;
}

void MeasuringStream::SetPosition(int64_t value) { Seek(value, Platform::SeekOrigin::Begin); }

int32_t MeasuringStream::Read(std::span<uint8_t> /*buffer*/) {
  CheckDisposed();
  Internal::ThrowNotSupported(Internal::NoRead);
}

int32_t MeasuringStream::Read(std::span<uint8_t> /*buffer*/, int32_t /*offset*/, int32_t /*count*/) {
  CheckDisposed();
  Internal::ThrowNotSupported(Internal::NoRead);
}

// Adds count with an overflow check, so a position near INT64_MAX raises IOException instead of
// wrapping. The length only ever grows here: with length 10, position 0 and count 4, the position
// becomes 4 and the length stays 10.
void MeasuringStream::Advance(size_t count) {
  int64_t end = 0;
  if (__builtin_add_overflow(position_, static_cast<int64_t>(count), &end)) {
    throw Platform::IOException();
  }
  position_ = end;
  length_ = std::max(length_, position_);
}

void MeasuringStream::Write(std::span<const uint8_t> buffer) {
  CheckDisposed();
  Advance(buffer.size());
}

void MeasuringStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  CheckDisposed();
  // The slice is validated before Advance, so a bad offset or count moves nothing; only count
  // bytes are counted, not the buffer size.
  Internal::ValidateArguments(buffer.size(), offset, count);
  Advance(static_cast<size_t>(count));
}

int64_t MeasuringStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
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
  // Both an overflowing sum and a negative target report a seek before the beginning.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    Internal::ThrowIO(Internal::SeekBeforeBegin);
  }
  if (target == position_) return position_;
  // Targets up to length_ inclusive are allowed: with length 11, Seek(-1, End) gives 10, while
  // Seek(1, Current) from 11 throws.
  if (target > length_) Internal::ThrowIO(Internal::SeekBeyondEnd);
  position_ = target;
  return position_;
}

void MeasuringStream::SetLength(int64_t value) {
  CheckDisposed();
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value");
  }
  // Shrinking below the position pulls the position to the new end, and growing leaves it:
  // position 11 with SetLength(5) gives 5, then SetLength(50) keeps 5.
  position_ = std::min(position_, value);
  length_ = value;
}

void MeasuringStream::Flush() { CheckDisposed(); }

// Only sets the flag; there is nothing to release, so a second call just sets it again.
void MeasuringStream::Dispose(bool /*disposing*/) { disposed_ = true; }

}  // namespace Missive::IO
