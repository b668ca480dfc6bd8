// File: mime/utils/BufferPool.h
//
// A small pool of equally sized byte buffers with a fixed number of slots, safe from any thread.
// Renting from an empty pool makes a new buffer; returning into a full pool drops the buffer.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Bytes.h"

namespace Missive::Utils {

class BufferPool {
 public:
  // ArgumentOutOfRangeException ("bufferSize", then "maxBufferCount") for a value <= 0.
  BufferPool(int32_t bufferSize, int32_t maxBufferCount);
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  int32_t BufferSize() const noexcept { return bufferSize_; }

  // A buffer of exactly BufferSize() bytes: a pooled one (all zero when clear is set) or a new,
  // zero-filled one.
  Platform::Bytes Rent(bool clear);
  // Gives a buffer back. ArgumentException ("buffer") when its size is not BufferSize().
  void Return(Platform::Bytes buffer);

 private:
  const int32_t bufferSize_;
  std::mutex mutex_;
  // Slots [index_, size) may hold free buffers (an empty vector marks an empty slot); slots below
  // index_ are rented out.
  std::vector<Platform::Bytes> slots_;
  size_t index_ = 0;
};

}  // namespace Missive::Utils
