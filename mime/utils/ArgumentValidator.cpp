/*
 * Checks that a start index and a length, given as signed 32-bit ints, lie within a byte span.
 * Validate and Slice throw when they do not, and TryValidate returns false.
 */
#include "mime/utils/ArgumentValidator.h"

#include "platform/Exception.h"

namespace Missive::Utils::ArgumentValidator {

void Validate(std::span<const uint8_t> buffer, int32_t startIndex, int32_t length) {
  if (startIndex < 0 || static_cast<size_t>(startIndex) > buffer.size()) {
    throw Platform::ArgumentOutOfRangeException("startIndex");
  }
  // The first check keeps size - startIndex from going negative, and comparing against it avoids
  // the sum startIndex + length. With size 10 and start 10, only length 0 passes.
  if (length < 0 || static_cast<size_t>(length) > buffer.size() - static_cast<size_t>(startIndex)) {
    throw Platform::ArgumentOutOfRangeException("length");
  }
}

std::span<const uint8_t> Slice(std::span<const uint8_t> buffer, int32_t startIndex, int32_t length) {
  Validate(buffer, startIndex, length);
  return buffer.subspan(static_cast<size_t>(startIndex), static_cast<size_t>(length));
}

bool TryValidate(const ParserOptions* options, std::span<const uint8_t> buffer, int32_t startIndex,
                 int32_t length) noexcept {
  return options != nullptr && startIndex >= 0 && static_cast<size_t>(startIndex) <= buffer.size() &&
         length >= 0 && static_cast<size_t>(length) <= buffer.size() - static_cast<size_t>(startIndex);
}

}  // namespace Missive::Utils::ArgumentValidator
