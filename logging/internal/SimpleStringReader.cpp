/*
 * Reads code points from UTF-8 text at a byte position. Peek and Read decode the sequence at the
 * position with Platform::DecodeUtf8At. Read and ReadUntilMatch then advance the position by that
 * sequence's byte length.
 */
#include "logging/internal/SimpleStringReader.h"

#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

void SimpleStringReader::SetPosition(int32_t value) {
  // The text's length itself is allowed and means the end, where Peek and Read give -1.
  if (value < 0 || static_cast<std::size_t>(value) > text_.size()) {
    throw Platform::ArgumentOutOfRangeException("value");
  }
  position_ = value;
}

int32_t SimpleStringReader::Peek() const noexcept {
  if (static_cast<std::size_t>(position_) >= text_.size()) return -1;
  return static_cast<int32_t>(Platform::DecodeUtf8At(text_, static_cast<std::size_t>(position_)).value);
}

int32_t SimpleStringReader::Read() noexcept {
  if (static_cast<std::size_t>(position_) >= text_.size()) return -1;
  const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text_, static_cast<std::size_t>(position_));
  // Moves by the bytes the sequence took: U+00E9 takes two bytes, so the position grows by 2.
  position_ += static_cast<int32_t>(c.length);
  return static_cast<int32_t>(c.value);
}

std::string SimpleStringReader::ReadUntilMatch(const std::function<bool(int32_t)>& predicate) {
  const int32_t start = position_;
  while (static_cast<std::size_t>(position_) < text_.size()) {
    const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text_, static_cast<std::size_t>(position_));
    if (predicate(static_cast<int32_t>(c.value))) break;
    position_ += static_cast<int32_t>(c.length);
  }
  // The returned bytes run from the start position up to the accepted code point, which stays
  // unread.
  return text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(position_ - start));
}

}  // namespace Inkwell::Internal
