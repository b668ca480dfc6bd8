/*
 * Implements ByteBuffer's growth, reset and output. Grow resizes the vector backing the buffer;
 * Clear, ToArray and GetString work on the first count_ bytes.
 */
#include "msg_reader/rtf/ByteBuffer.h"

#include <algorithm>

#include "platform/Exception.h"

namespace RivUroraz::Rtf {

void ByteBuffer::Grow(size_t needed) {
  const size_t capacity = bytes_.size();
  bytes_.resize(std::max(needed, capacity + capacity / 2));
}

void ByteBuffer::Clear() {
  count_ = 0;
  // Only a buffer that has grown is replaced, shrinking it back to 16 bytes.
  if (bytes_.size() != InitialCapacity) Platform::Bytes(InitialCapacity).swap(bytes_);
}

std::optional<Platform::Bytes> ByteBuffer::ToArray() const {
  if (count_ == 0) return std::nullopt;
  return Platform::Bytes(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count_));
}

std::string ByteBuffer::GetString(const std::shared_ptr<const Platform::Encoding>& encoding) const {
  if (!encoding) throw Platform::ArgumentNullException("encoding");
  if (count_ == 0) return {};
  return encoding->GetString(Bytes());
}

}  // namespace RivUroraz::Rtf
