/*
 * Implements the argument check and the throwers shared by the mime/io streams; each thrower
 * raises the platform exception with the given text or object name.
 */
#include "mime/io/StreamChecks.h"

#include "platform/Exception.h"

namespace Missive::IO::Internal {

void ValidateArguments(size_t bufferSize, int32_t offset, int32_t count) {
  if (offset < 0 || static_cast<size_t>(offset) > bufferSize) {
    throw Platform::ArgumentOutOfRangeException("offset");
  }
  // Count is compared with the room left after offset, which the first check keeps within the
  // buffer, so the subtraction cannot wrap: with buffer 4 and offset 2, a count of 3 fails here.
  if (count < 0 || static_cast<size_t>(count) > bufferSize - static_cast<size_t>(offset)) {
    throw Platform::ArgumentOutOfRangeException("count");
  }
}

void ThrowDisposed(const char* objectName) { throw Platform::ObjectDisposedException(objectName); }

void ThrowNotSupported(const char* text) { throw Platform::NotSupportedException(text); }

void ThrowIO(const char* text) { throw Platform::IOException(text); }

void ThrowInvalidOrigin() { throw Platform::ArgumentOutOfRangeException("origin", InvalidOrigin); }

}  // namespace Missive::IO::Internal
