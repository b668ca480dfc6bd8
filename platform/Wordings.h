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

// Text encodings ({0}, {1}: filled in by the raising code).
inline constexpr const char* CodePageOutOfRange = "Valid values are between 0 and 65535, inclusive.";
inline constexpr const char* CodePageNotSupported =
    "No data is available for encoding {0}. For information on defining a custom encoding, see the documentation for the Encoding.RegisterProvider method.";
inline constexpr const char* EncodingNameNotSupported =
    "'{0}' is not a supported encoding name. For information on defining a custom encoding, see the documentation for the Encoding.RegisterProvider method.";
inline constexpr const char* DecoderFallbackBytes =
    "Unable to translate bytes {0} at index {1} from specified code page to Unicode.";
inline constexpr const char* EncoderFallbackCharacter =
    "Unable to translate Unicode character {0} at index {1} to specified code page.";
inline constexpr const char* EncodingRecursiveFallback = "Recursive fallback not allowed for character {0}.";
inline constexpr const char* EncodingInvalidReplacement = "String contains invalid Unicode code points.";
inline constexpr const char* EncodingBufferTooSmall =
    "The output byte buffer is too small to contain the encoded data, encoding codepage '{0}' and fallback '{1}'.";
inline constexpr const char* GetByteCountOverflow =
    "Too many characters. The resulting number of bytes is larger than what can be returned as an int.";
inline constexpr const char* GetCharCountOverflow =
    "Too many bytes. The resulting number of chars is larger than what can be returned as an int.";
inline constexpr const char* EncodingConverterFailed = "The text converter failed: {0}.";

}  // namespace Platform::Wordings
