// File: msg_reader/rtf/ByteBuffer.h
//
// ByteBuffer: the bytes of hexadecimal escapes, collected until they can be decoded. It starts
// with room for 16 bytes; when a byte does not fit, the room grows to the larger of the size
// needed and 1.5 times the old room (truncated), so 17 additions grow it from 16 to 24.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/Bytes.h"
#include "platform/Encoding.h"

namespace RivUroraz::Rtf {

class ByteBuffer {
 public:
  static constexpr size_t InitialCapacity = 16;

  ByteBuffer() : bytes_(InitialCapacity) {}

  void Add(uint8_t value) {
    if (count_ == bytes_.size()) Grow(count_ + 1);
    bytes_[count_++] = value;
  }
  size_t Count() const noexcept { return count_; }
  size_t Capacity() const noexcept { return bytes_.size(); }
  // Clear: count 0, room for 16 bytes again.
  void Clear();
  // The first Count bytes.
  std::span<const uint8_t> Bytes() const noexcept { return {bytes_.data(), count_}; }
  // ToArray: a copy of the bytes; none when the buffer is empty.
  std::optional<Platform::Bytes> ToArray() const;
  // GetString: the bytes decoded with `encoding` ("" when empty); a null encoding raises
  // ArgumentNullException ("encoding").
  std::string GetString(const std::shared_ptr<const Platform::Encoding>& encoding) const;

 private:
  void Grow(size_t needed);

  Platform::Bytes bytes_;  // sized to the capacity
  size_t count_ = 0;
};

}  // namespace RivUroraz::Rtf
