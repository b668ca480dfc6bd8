/*
 * Implements the base stream's non-pure members. The array and single-byte forms of read and write
 * reduce to the span Read and Write that a derived stream supplies. CopyTo and ReadExactly loop
 * over Read. Disposal runs Dispose(bool) at most once, guarded by disposeCalled_.
 */
#include "platform/Stream.h"

#include "platform/Bytes.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

int32_t Stream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  ValidateBufferArguments(buffer.size(), offset, count);
  return Read(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

int32_t Stream::ReadByte() {
  uint8_t value = 0;
  // A one-byte read that returns 0 means the end and is reported as -1, which keeps every byte
  // value 0..255 distinct from it.
  return Read(std::span<uint8_t>(&value, 1)) == 0 ? -1 : value;
}

void Stream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  ValidateBufferArguments(buffer.size(), offset, count);
  Write(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

void Stream::WriteByte(uint8_t value) { Write(std::span<const uint8_t>(&value, 1)); }

void Stream::CopyTo(Stream& destination, int32_t bufferSize) {
  if (bufferSize <= 0) {
    throw ArgumentOutOfRangeException("bufferSize", Wordings::NeedPositive);
  }
  Bytes buffer(static_cast<size_t>(bufferSize));
  for (;;) {
    // The array form is called, so a derived override of it takes part in the copy.
    int32_t read = Read(buffer, 0, bufferSize);
    if (read == 0) {
      return;
    }
    destination.Write(buffer, 0, read);
  }
}

void Stream::ReadExactly(std::span<uint8_t> buffer) {
  while (!buffer.empty()) {
    int32_t read = Read(buffer);
    if (read == 0) {
      throw EndOfStreamException(Wordings::ReadBeyondEnd);
    }
    // Read may return fewer bytes than asked, so the window shrinks by exactly what arrived and
    // the loop asks again for the rest.
    buffer = buffer.subspan(static_cast<size_t>(read));
  }
}

void Stream::Dispose() {
  if (disposeCalled_) {
    OnDisposeRepeated();
    return;
  }
  // The flag is set before Dispose(true) runs, so a later call goes to OnDisposeRepeated even if
  // this one throws.
  disposeCalled_ = true;
  Dispose(true);
}

void Stream::Dispose(bool /*disposing*/) {}

void Stream::DisposeFromDestructor() noexcept {
  if (disposeCalled_) {
    return;
  }
  disposeCalled_ = true;
  try {
    Dispose(false);
  } catch (...) {
    // A destructor has nobody to report to; Dispose() is the way to see failures.
  }
}

void Stream::ValidateBufferArguments(size_t bufferSize, int32_t offset, int32_t count) {
  if (offset < 0) {
    throw ArgumentOutOfRangeException("offset", Wordings::NeedNonNegative);
  }
  if (count < 0) {
    throw ArgumentOutOfRangeException("count", Wordings::NeedNonNegative);
  }
  // A span's size fits in int64_t on every platform we build for.
  if (static_cast<int64_t>(count) > static_cast<int64_t>(bufferSize) - offset) {
    // Example: buffer 10, offset 8, count 3 fails because 3 > 10 - 8. Offset 12 with count 0 also
    // fails, because 0 > -2.
    throw ArgumentException(Wordings::InvalidOffLen);
  }
}

void Stream::ValidateSeekOrigin(SeekOrigin origin) {
  if (origin != SeekOrigin::Begin && origin != SeekOrigin::Current && origin != SeekOrigin::End) {
    throw ArgumentException(Wordings::InvalidSeekOrigin, "origin");
  }
}

int64_t Stream::SeekTarget(int64_t base, int64_t offset) {
  int64_t target = 0;
  // Example: base INT64_MAX with offset 1 overflows and throws rather than wrapping to a negative
  // value, and base 5 with offset -6 gives -1 and throws.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    throw IOException(Wordings::SeekBeforeBegin);
  }
  return target;
}

}  // namespace Platform
