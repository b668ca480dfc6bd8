// Wraps a stream and hides its seeking, as a pipe would: CanSeek is false and Length, Position,
// SetPosition, Seek and SetLength raise NotSupportedException ("Stream does not support seeking.").
// Reads and writes pass through.
#pragma once

#include "testing/ForwardingStream.h"

namespace TestSupport {

class NonSeekableStream : public ForwardingStream {
 public:
  using ForwardingStream::ForwardingStream;

  bool CanSeek() const override { return false; }
  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void SetLength(int64_t value) override;
};

}  // namespace TestSupport
