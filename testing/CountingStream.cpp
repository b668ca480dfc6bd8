/*
 * Each override raises its member's counter and forwards to ForwardingStream; the read and write
 * overrides also add the bytes moved to the byte totals. CopyTo instead runs the base Stream loop,
 * so the copy comes back through this object's own overrides.
 */
#include "testing/CountingStream.h"

namespace TestSupport {

void CountingStream::Reset() {
  calls_.fill(0);
  bytesRead_ = bytesWritten_ = 0;
}

int64_t CountingStream::Length() const {
  Count(Member::Length);
  return ForwardingStream::Length();
}

int64_t CountingStream::Position() const {
  Count(Member::Position);
  return ForwardingStream::Position();
}

void CountingStream::SetPosition(int64_t value) {
  Count(Member::SetPosition);
  ForwardingStream::SetPosition(value);
}

int32_t CountingStream::Read(std::span<uint8_t> buffer) {
  Count(Member::Read);
  int32_t read = ForwardingStream::Read(buffer);
  // Adds what the inner stream actually returned, which may be less than the buffer and is 0 at
  // the end.
  bytesRead_ += read;
  return read;
}

int32_t CountingStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  Count(Member::Read);
  int32_t read = ForwardingStream::Read(buffer, offset, count);
  bytesRead_ += read;
  return read;
}

int32_t CountingStream::ReadByte() {
  Count(Member::ReadByte);
  int32_t value = ForwardingStream::ReadByte();
  // A negative value means the end of the stream, which moves no byte.
  if (value >= 0) {
    ++bytesRead_;
  }
  return value;
}

void CountingStream::Write(std::span<const uint8_t> buffer) {
  Count(Member::Write);
  ForwardingStream::Write(buffer);
  // Counted only after the inner write returns, so a write that throws adds no bytes.
  bytesWritten_ += static_cast<int64_t>(buffer.size());
}

void CountingStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  Count(Member::Write);
  ForwardingStream::Write(buffer, offset, count);
  bytesWritten_ += count;
}

void CountingStream::WriteByte(uint8_t value) {
  Count(Member::WriteByte);
  ForwardingStream::WriteByte(value);
  ++bytesWritten_;
}

int64_t CountingStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  Count(Member::Seek);
  return ForwardingStream::Seek(offset, origin);
}

void CountingStream::SetLength(int64_t value) {
  Count(Member::SetLength);
  ForwardingStream::SetLength(value);
}

void CountingStream::Flush() {
  Count(Member::Flush);
  ForwardingStream::Flush();
}

void CountingStream::CopyTo(Platform::Stream& destination, int32_t bufferSize) {
  Count(Member::CopyTo);
  // Calls Stream::CopyTo, not ForwardingStream's, so that every Read of the loop runs through
  // these overrides.
  Stream::CopyTo(destination, bufferSize);
}

void CountingStream::Dispose(bool disposing) {
  // Only a call with disposing set is counted; the call is forwarded either way.
  if (disposing) {
    Count(Member::Dispose);
  }
  ForwardingStream::Dispose(disposing);
}

}  // namespace TestSupport
