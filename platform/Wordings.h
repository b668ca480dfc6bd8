// The one table of platform texts: messages that the platform raises or shows where no Part of a
// library fixes its own wording. Texts a library quotes itself stay in that library's code.
#pragma once

namespace Platform::Wordings {

inline constexpr const char* ArgumentNull = "Value cannot be null.";
inline constexpr const char* ArgumentOutOfRange = "Specified argument was out of the range of valid values.";
inline constexpr const char* ObjectDisposed = "Cannot access a disposed object.";
inline constexpr const char* OperationCanceled = "The operation was canceled.";

// Streams.
inline constexpr const char* StreamClosed = "Cannot access a closed Stream.";
inline constexpr const char* FileClosed = "Cannot access a closed file.";
inline constexpr const char* StreamNoRead = "Stream does not support reading.";
inline constexpr const char* StreamNoWrite = "Stream does not support writing.";
inline constexpr const char* StreamNoSeek = "Stream does not support seeking.";
inline constexpr const char* StreamTooLong = "Stream was too long.";
inline constexpr const char* ReadBeyondEnd = "Unable to read beyond the end of the stream.";
inline constexpr const char* SeekBeforeBegin = "An attempt was made to move the position before the beginning of the stream.";
inline constexpr const char* NeedNonNegative = "Non-negative number required.";
inline constexpr const char* NeedPositive = "Positive number required.";
inline constexpr const char* InvalidOffLen =
    "Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.";
inline constexpr const char* InvalidSeekOrigin = "Invalid seek origin.";

// Collections.
inline constexpr const char* DuplicateKey = "An item with the same key has already been added.";
inline constexpr const char* DuplicateKeyWithKey = "An item with the same key has already been added. Key: {0}";
inline constexpr const char* KeyNotFoundWithKey = "The given key '{0}' was not present in the dictionary.";

}  // namespace Platform::Wordings
