// File: mime/io/MeasuringStream.h
//
// A write-only sink that keeps nothing and only counts: writes move the position and raise the
// length to at least the position. It seeks within the length written so far.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Stream.h"

namespace Missive::IO {

class MeasuringStream final : public Platform::Stream {
 public:
  MeasuringStream() = default;
  ~MeasuringStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return false; }
  bool CanWrite() const override { return true; }
  bool CanSeek() const override { return true; }

  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;

  // NotSupportedException "The stream does not support reading".
  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  // IOException for a target before 0 or beyond the length.
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // ArgumentOutOfRangeException ("value") when negative; the position follows a shorter length.
  void SetLength(int64_t value) override;
  void Flush() override;

 protected:
  void Dispose(bool disposing) override;

 private:
  void CheckDisposed() const;
  void Advance(size_t count);

  int64_t position_ = 0;
  int64_t length_ = 0;
  bool disposed_ = false;
};

}  // namespace Missive::IO
