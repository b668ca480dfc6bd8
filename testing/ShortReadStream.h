// Wraps a stream and delivers at most a fixed number of bytes per Read (1 by default), as pipes and
// sockets may: callers that assume a full read fail against it. ReadByte and writes pass through.
#pragma once

#include <cstdint>

#include "testing/ForwardingStream.h"

namespace TestSupport {

class ShortReadStream : public ForwardingStream {
 public:
  // maxPerRead below 1 raises ArgumentOutOfRangeException ("maxPerRead").
  explicit ShortReadStream(Platform::Stream& inner, int32_t maxPerRead = 1);
  explicit ShortReadStream(std::shared_ptr<Platform::Stream> inner, int32_t maxPerRead = 1);

  int32_t Read(std::span<uint8_t> buffer) override;
  // The platform's argument checks, then the span form.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

 private:
  int32_t maxPerRead_;
};

}  // namespace TestSupport
