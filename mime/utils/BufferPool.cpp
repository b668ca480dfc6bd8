/*
 * Keeps up to maxBufferCount equally sized buffers in a slot array under one mutex and uses it
 * like a stack. Rent takes the slot at index_ and moves index_ up; Return moves index_ down and
 * stores the buffer there.
 */
#include "mime/utils/BufferPool.h"

#include <algorithm>

#include "platform/Exception.h"

namespace Missive::Utils {

BufferPool::BufferPool(int32_t bufferSize, int32_t maxBufferCount) : bufferSize_(bufferSize) {
  if (bufferSize <= 0) {
    throw Platform::ArgumentOutOfRangeException("bufferSize");
  }
  if (maxBufferCount <= 0) {
    throw Platform::ArgumentOutOfRangeException("maxBufferCount");
  }
  slots_.resize(static_cast<size_t>(maxBufferCount));
}

Platform::Bytes BufferPool::Rent(bool clear) {
  Platform::Bytes buffer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index_ < slots_.size()) {
      buffer = std::move(slots_[index_]);
      // Slots start empty from resize, so a Rent that reaches a slot nothing was returned to gets
      // an empty vector.
      slots_[index_] = Platform::Bytes();
      ++index_;
    }
  }
  // This happens for an empty slot or when index_ has reached the end; the new buffer is already
  // zero-filled, so clear has no work.
  if (buffer.empty()) {
    return Platform::Bytes(static_cast<size_t>(bufferSize_));
  }
  if (clear) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  }
  return buffer;
}

void BufferPool::Return(Platform::Bytes buffer) {
  if (buffer.size() != static_cast<size_t>(bufferSize_)) {
    throw Platform::ArgumentException("The size of the buffer does not match the size used by the pool.", "buffer");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // With index_ at 0 there is no slot to store into, so the buffer is dropped.
  if (index_ > 0) {
    --index_;
    slots_[index_] = std::move(buffer);
  }
}

}  // namespace Missive::Utils
