// File: mime/io/StreamChecks.h
//
// Internal to the streams of mime/io: the texts and argument checks they share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Missive::IO::Internal {

inline constexpr const char* NoRead = "The stream does not support reading";
inline constexpr const char* NoWrite = "The stream does not support writing";
inline constexpr const char* NoSeek = "The stream does not support seeking";
inline constexpr const char* SeekBeforeBegin = "Cannot seek to a position before the beginning of the stream";
inline constexpr const char* SeekBeyondEnd = "Cannot seek beyond the end of the stream";
inline constexpr const char* InvalidOrigin = "Invalid SeekOrigin specified";

// ArgumentOutOfRangeException "offset" when negative or past the buffer, then "count" when
// negative or past the buffer's end.
void ValidateArguments(size_t bufferSize, int32_t offset, int32_t count);

[[noreturn]] void ThrowDisposed(const char* objectName);
[[noreturn]] void ThrowNotSupported(const char* text);
[[noreturn]] void ThrowIO(const char* text);
[[noreturn]] void ThrowInvalidOrigin();

}  // namespace Missive::IO::Internal
