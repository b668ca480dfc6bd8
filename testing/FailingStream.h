// A stream that raises IOException ("Simulated I/O failure after <n> bytes.") once n bytes have
// passed through it, reading and writing together: a write that would cross the limit passes the
// bytes up to it and then raises, a read stops short at the limit and the next one raises. Flush and
// seeking keep working. Wraps a given stream, or an expandable MemoryStream of its own whose bytes
// Inner() gives access to.
#pragma once

#include <cstdint>
#include <string>

#include "testing/ForwardingStream.h"

namespace TestSupport {

class FailingStream : public ForwardingStream {
 public:
  explicit FailingStream(int64_t failAfterBytes);
  FailingStream(Platform::Stream& inner, int64_t failAfterBytes);
  FailingStream(std::shared_ptr<Platform::Stream> inner, int64_t failAfterBytes);

  // The message of the raised IOException.
  std::string FailureText() const;
  int64_t BytesPassed() const { return passed_; }

  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t ReadByte() override;
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  void WriteByte(uint8_t value) override;

 private:
  [[noreturn]] void Fail() const;

  int64_t limit_;
  int64_t passed_ = 0;
};

}  // namespace TestSupport
