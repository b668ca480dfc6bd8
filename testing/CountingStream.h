// Wraps a stream and counts the calls of each member and the bytes read and written, so tests can
// check how a reader uses its stream ("one read per sector", "no seek back"). Both forms of Read
// count as Member::Read, both forms of Write as Member::Write. CopyTo counts once and then runs the
// base loop through this stream, so its reads and the destination's writes are counted as well.
#pragma once

#include <array>
#include <cstdint>

#include "testing/ForwardingStream.h"

namespace TestSupport {

class CountingStream : public ForwardingStream {
 public:
  enum class Member {
    Length, Position, SetPosition, Read, ReadByte, Write, WriteByte, Seek, SetLength, Flush, CopyTo, Dispose,
  };

  using ForwardingStream::ForwardingStream;
  using ForwardingStream::Dispose;

  int64_t Calls(Member member) const { return calls_[static_cast<size_t>(member)]; }
  int64_t BytesRead() const { return bytesRead_; }
  int64_t BytesWritten() const { return bytesWritten_; }
  // Sets every counter back to 0.
  void Reset();

  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;
  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t ReadByte() override;
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  void WriteByte(uint8_t value) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void SetLength(int64_t value) override;
  void Flush() override;
  void CopyTo(Platform::Stream& destination, int32_t bufferSize = kDefaultCopyBufferSize) override;

 protected:
  void Dispose(bool disposing) override;

 private:
  void Count(Member member) const { ++calls_[static_cast<size_t>(member)]; }

  mutable std::array<int64_t, static_cast<size_t>(Member::Dispose) + 1> calls_{};
  int64_t bytesRead_ = 0;
  int64_t bytesWritten_ = 0;
};

}  // namespace TestSupport
