/*
 * Implements the shared argument and state checks. Each check raises the platform exception kind
 * with the parameter name and message that callers expect, and otherwise returns without effect.
 */
#include "storage/ThrowHelper.h"

#include <string>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Wordings.h"
#include "storage/Sector.h"

namespace Cfb::ThrowHelper {

void ThrowIfSectorIdIsInvalid(uint32_t id) {
  if (id > SectorType::MaxRegSect) {
    throw Platform::ArgumentOutOfRangeException("value", "Invalid sector ID: " + Platform::ToHex(id, 8) + ".");
  }
}

void ThrowIfNameIsInvalid(std::string_view name) {
  if (name.find_first_of("\\/:!") != std::string_view::npos) {
    throw Platform::ArgumentException("Name cannot contain any of the following characters: '\\', '/', ':', '!'.",
                                      "value");
  }
  // The limit is on the UTF-16 form, two bytes per unit: a name of 31 units (62 bytes) passes, and
  // one of 32 units (64 bytes) fails.
  if (Platform::Utf16Length(name) * 2 > 62) {
    throw Platform::ArgumentException(std::string(name) + " exceeds maximum encoded length of 64 bytes.", "value");
  }
}

void ThrowIfDisposed(std::string_view objectName, bool closed) {
  if (closed) {
    throw Platform::ObjectDisposedException(std::string(objectName));
  }
}

void ThrowIfStreamArgumentsAreInvalid(size_t bufferSize, int32_t offset, int32_t count) {
  if (offset < 0) {
    throw Platform::ArgumentOutOfRangeException("offset", "Offset must be a non-negative number.");
  }
  // A negative count becomes a huge unsigned value and fails. With a buffer of 10 bytes and an
  // offset of 12 the room is -2, so even a count of 0 fails.
  if (static_cast<int64_t>(static_cast<uint32_t>(count)) > static_cast<int64_t>(bufferSize) - offset) {
    throw Platform::ArgumentException(Platform::Wordings::InvalidOffLen);
  }
}

}  // namespace Cfb::ThrowHelper
