// A write-only stream that discards what is written and counts it: Length and Position are the
// bytes written so far. Header-only, so the fuzz targets (which do not link the test support
// library) can use it as well as the tests.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Stream.h"

namespace TestSupport {

class CountingSink : public Platform::Stream {
 public:
  ~CountingSink() override { DisposeFromDestructor(); }
  using Stream::Write;
  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  int64_t Length() const override { return count_; }
  int64_t Position() const override { return count_; }
  void SetPosition(int64_t) override {}
  int32_t Read(std::span<uint8_t>) override { return 0; }
  void Write(std::span<const uint8_t> buffer) override { count_ += static_cast<int64_t>(buffer.size()); }
  int64_t Seek(int64_t, Platform::SeekOrigin) override { return count_; }
  void SetLength(int64_t) override {}
  void Flush() override {}

 private:
  int64_t count_ = 0;
};

}  // namespace TestSupport
