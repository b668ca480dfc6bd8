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

// Regular expressions: {0} the pattern, {1} the offset in UTF-16 units, {2} the reason.
inline constexpr const char* RegexInvalidPattern = "Invalid pattern '{0}' at offset {1}. {2}";
inline constexpr const char* RegexIllegalEndEscape = "Illegal \\ at end of pattern.";
inline constexpr const char* RegexUnrecognizedEscape = "Unrecognized escape sequence \\{0}.";
inline constexpr const char* RegexInsufficientHex = "Insufficient hex digits.";
inline constexpr const char* RegexMissingControl = "Missing control character.";
inline constexpr const char* RegexIncompleteProperty = "Incomplete \\p{X} character escape.";
inline constexpr const char* RegexUndefinedGroupNumber = "Reference to undefined group number {0}.";
inline constexpr const char* RegexUndefinedGroupName = "Reference to undefined group name '{0}'.";
inline constexpr const char* RegexMalformedNamedReference = "Malformed \\k<...> named back reference.";
inline constexpr const char* RegexUnterminatedSet = "Unterminated [] set.";
inline constexpr const char* RegexUnterminatedComment = "Unterminated (?#...) comment.";
inline constexpr const char* RegexInvalidGroupName = "Invalid group name: Group names must begin with a word character.";
inline constexpr const char* RegexUnsupportedConditional = "Conditional groups are not supported.";
inline constexpr const char* RegexUnsupportedBalancing = "Balancing groups are not supported.";
inline constexpr const char* RegexUnsupportedSubtraction = "Character class subtraction is not supported.";
inline constexpr const char* RegexUnsupportedNumberedName = "Group names made of digits are not supported.";
inline constexpr const char* RegexUnsupportedFreeSpacing = "The inline option x (free spacing) is not supported.";
inline constexpr const char* RegexUnsupportedRepeatedNameReference =
    "A back reference to a group name used more than once is not supported.";
inline constexpr const char* RegexStopped =
    "Regex: search for \"{0}\" from byte {1} stopped ({2}, limit {3} steps); no further match is reported.";

// IDN and URI.
inline constexpr const char* IdnIllegalName = "Decoded string is not a valid IDN name.";
inline constexpr const char* UriRelativeOperation = "This operation is not supported for a relative URI.";
inline constexpr const char* UriFormatUndetermined = "Invalid URI: The format of the URI could not be determined.";
inline constexpr const char* UriRelativeGivenAbsolute =
    "A relative URI cannot be created because the 'uriString' parameter represents an absolute URI.";
inline constexpr const char* UriCannotResolve = "Invalid URI: The resolved URI is not well formed.";

}  // namespace Platform::Wordings
