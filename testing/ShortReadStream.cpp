/*
 * Caps each span Read at maxPerRead bytes by handing the inner stream only the front of the
 * caller's buffer: with the default cap of 1, a 10-byte buffer gets one byte per call.
 */
#include "testing/ShortReadStream.h"

#include <algorithm>

#include "platform/Exception.h"

namespace TestSupport {

namespace {

int32_t CheckedMax(int32_t maxPerRead) {
  // Runs in the member initializer, so a bad count throws before construction finishes.
  if (maxPerRead < 1) {
    throw Platform::ArgumentOutOfRangeException("maxPerRead");
  }
  return maxPerRead;
}

}  // namespace

ShortReadStream::ShortReadStream(Platform::Stream& inner, int32_t maxPerRead)
    : ForwardingStream(inner), maxPerRead_(CheckedMax(maxPerRead)) {}

ShortReadStream::ShortReadStream(std::shared_ptr<Platform::Stream> inner, int32_t maxPerRead)
    : ForwardingStream(std::move(inner)), maxPerRead_(CheckedMax(maxPerRead)) {}

int32_t ShortReadStream::Read(std::span<uint8_t> buffer) {
  return Inner().Read(buffer.first(std::min(buffer.size(), static_cast<size_t>(maxPerRead_))));
}

int32_t ShortReadStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return Stream::Read(buffer, offset, count);
}

}  // namespace TestSupport
