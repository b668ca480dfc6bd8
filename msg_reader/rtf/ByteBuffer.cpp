#include "msg_reader/rtf/ByteBuffer.h"

#include <algorithm>

#include "platform/Exception.h"

namespace RivUroraz::Rtf {

void ByteBuffer::Grow(size_t needed) {
  capacity_ = std::max(needed, capacity_ + capacity_ / 2);
  bytes_.resize(capacity_);
}

void ByteBuffer::Clear() {
  count_ = 0;
  if (capacity_ != InitialCapacity) {
    capacity_ = InitialCapacity;
    Platform::Bytes(InitialCapacity).swap(bytes_);
  }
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
