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

// Memory streams.
inline constexpr const char* StreamLength = "Stream length must be non-negative and less than 2^31 - 1 - origin.";
inline constexpr const char* MemoryStreamNotExpandable = "Memory stream is not expandable.";
inline constexpr const char* MemoryStreamBufferHidden = "MemoryStream's internal buffer cannot be accessed.";

// File streams. "{0}" stands for the full path, "{1}" for a second value.
inline constexpr const char* EnumOutOfRange = "Enum value was out of legal range.";
inline constexpr const char* EmptyPath = "Empty path name is not legal.";
inline constexpr const char* NullCharInPath = "Null character in path.";
inline constexpr const char* InvalidFileModeAndAccess = "Combining FileMode: {0} with FileAccess: {1} is invalid.";
inline constexpr const char* InvalidAppendMode = "Append access can be requested only in write-only mode.";
inline constexpr const char* FileNotFound = "Could not find file '{0}'.";
inline constexpr const char* PathNotFound = "Could not find a part of the path '{0}'.";
inline constexpr const char* AccessDenied = "Access to the path '{0}' is denied.";
inline constexpr const char* FileExists = "The file '{0}' already exists.";
inline constexpr const char* PathTooLong = "The path '{0}' is too long, or a component of the specified path is too long.";
inline constexpr const char* SharingViolation =
    "The process cannot access the file '{0}' because it is being used by another process.";
inline constexpr const char* SeekAppendOverwrite =
    "Unable seek backward to overwrite data that previously existed in a file opened in Append mode.";
inline constexpr const char* SetLengthAppendTruncate =
    "Unable to truncate data that previously existed in a file opened in Append mode.";

// Readers and writers of primitive values.
inline constexpr const char* StreamNotReadable = "Stream was not readable.";
inline constexpr const char* StreamNotWritable = "Stream was not writable.";

}  // namespace Platform::Wordings
