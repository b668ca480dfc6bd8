/*
 * Counts every byte read or written into passed_, and raises IOException once passed_ has reached
 * limit_. Reads and writes share one budget. The span overloads do all the counting. The
 * offset/count and single-byte overloads hand over to Stream's base versions, and the byte-limit
 * tests show those calls being counted and stopped in the same way.
 */
#include "testing/FailingStream.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace TestSupport {

FailingStream::FailingStream(int64_t failAfterBytes)
    : FailingStream(std::make_shared<Platform::MemoryStream>(), failAfterBytes) {}

FailingStream::FailingStream(Platform::Stream& inner, int64_t failAfterBytes)
    : ForwardingStream(inner), limit_(failAfterBytes) {}

FailingStream::FailingStream(std::shared_ptr<Platform::Stream> inner, int64_t failAfterBytes)
    : ForwardingStream(std::move(inner)), limit_(failAfterBytes) {}

std::string FailingStream::FailureText() const {
  return "Simulated I/O failure after " + std::to_string(limit_) + " bytes.";
}

void FailingStream::Fail() const { throw Platform::IOException(FailureText()); }

int32_t FailingStream::Read(std::span<uint8_t> buffer) {
  // An empty read returns 0 even past the limit, so a zero-length read never raises.
  if (buffer.empty()) {
    return 0;
  }
  int64_t left = limit_ - passed_;
  // left is at most 0 only when earlier reads or writes used up the whole budget.
  if (left <= 0) {
    Fail();
  }
  // Clamps the request to the budget. With limit 4, nothing passed and a 6-byte buffer, only 4
  // bytes are asked for, and the next read finds left 0 and raises.
  size_t allowed = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
  int32_t read = Inner().Read(buffer.first(allowed));
  // Adds what the inner stream actually returned, which may be less than allowed.
  passed_ += read;
  return read;
}

int32_t FailingStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return Stream::Read(buffer, offset, count);
}

int32_t FailingStream::ReadByte() { return Stream::ReadByte(); }

void FailingStream::Write(std::span<const uint8_t> buffer) {
  // Clamping at 0 means a negative limit passes nothing. An empty write with no budget left still
  // takes the branch below and succeeds.
  int64_t left = std::max<int64_t>(limit_ - passed_, 0);
  if (static_cast<int64_t>(buffer.size()) <= left) {
    Inner().Write(buffer);
    passed_ += static_cast<int64_t>(buffer.size());
    return;
  }
  // Partial write: with limit 5, 3 already passed and 3 bytes given, left is 2. The first 2 bytes
  // reach the inner stream, passed_ becomes 5, then it raises.
  Inner().Write(buffer.first(static_cast<size_t>(left)));
  passed_ += left;
  Fail();
}

void FailingStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  Stream::Write(buffer, offset, count);
}

void FailingStream::WriteByte(uint8_t value) { Stream::WriteByte(value); }

}  // namespace TestSupport
