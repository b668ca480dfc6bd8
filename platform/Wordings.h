// The one table of platform texts: messages that the platform raises or shows where no Part of a
// library fixes its own wording. Texts a library quotes itself stay in that library's code.
#pragma once

namespace Platform::Wordings {

// A general text for a null argument; it has no placeholder, so it can be passed as it stands.
inline constexpr const char* ArgumentNull = "Value cannot be null.";
// Does not name the argument or the range of valid values.
inline constexpr const char* ArgumentOutOfRange = "Specified argument was out of the range of valid values.";
inline constexpr const char* ObjectDisposed = "Cannot access a disposed object.";
// A full sentence with no placeholder, like the other general texts above it.
inline constexpr const char* OperationCanceled = "The operation was canceled.";

// Streams.
inline constexpr const char* StreamClosed = "Cannot access a closed Stream.";
// Differs from StreamClosed only in naming a file; the two are separate constants, so changing one
// leaves the other as it is.
inline constexpr const char* FileClosed = "Cannot access a closed file.";
// StreamNoRead, StreamNoWrite and StreamNoSeek share one sentence pattern and differ only in the
// last verb.
inline constexpr const char* StreamNoRead = "Stream does not support reading.";
inline constexpr const char* StreamNoWrite = "Stream does not support writing.";
inline constexpr const char* StreamNoSeek = "Stream does not support seeking.";
inline constexpr const char* StreamTooLong = "Stream was too long.";
// Has no placeholder, so it does not say how many bytes were missing.
inline constexpr const char* ReadBeyondEnd = "Unable to read beyond the end of the stream.";
inline constexpr const char* SeekBeforeBegin = "An attempt was made to move the position before the beginning of the stream.";
// NeedNonNegative allows zero, while NeedPositive below does not.
inline constexpr const char* NeedNonNegative = "Non-negative number required.";
inline constexpr const char* NeedPositive = "Positive number required.";
// One text covers both a bad offset-plus-length and a count that runs past the end of the source.
inline constexpr const char* InvalidOffLen =
    "Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.";
inline constexpr const char* InvalidSeekOrigin = "Invalid seek origin.";

// Collections.
inline constexpr const char* DuplicateKey = "An item with the same key has already been added.";
// The DuplicateKey text followed by " Key: {0}"; for the key a this gives "An item with the same
// key has already been added. Key: a".
inline constexpr const char* DuplicateKeyWithKey = "An item with the same key has already been added. Key: {0}";
// The key goes inside single quotes: for b this gives "The given key 'b' was not present in the
// dictionary."
inline constexpr const char* KeyNotFoundWithKey = "The given key '{0}' was not present in the dictionary.";
inline constexpr const char* ArrayPlusOffTooSmall =
    "Destination array is not long enough to copy all the items in the collection. Check array index and length.";
// Time.
inline constexpr const char* TimeSpanTooLong = "TimeSpan overflowed because the duration is too long.";
// Only NaN gets its own text; a too-long duration has TimeSpanTooLong above.
inline constexpr const char* TimeSpanNaN = "TimeSpan does not accept floating point Not-a-Number values.";
inline constexpr const char* NegateTwosCompNum = "Negating the minimum value of a twos complement number is invalid.";
inline constexpr const char* DurationOfMinValue =
    "The duration cannot be returned for TimeSpan.MinValue because the absolute value of TimeSpan.MinValue exceeds the value of TimeSpan.MaxValue.";
inline constexpr const char* DateTimeBadTicks = "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.";
inline constexpr const char* DateTimeBadYearMonthDay = "Year, Month, and Day parameters describe an un-representable DateTime.";
inline constexpr const char* DateTimeBadHourMinuteSecond = "Hour, Minute, and Second parameters describe an un-representable DateTime.";
// Inclusive bounds, so the 1000 milliseconds of a whole second are out of range.
inline constexpr const char* DateTimeBadMillisecond = "Valid values are between 0 and 999, inclusive.";
inline constexpr const char* DateTimeBadKind = "Invalid DateTimeKind value.";
// Years 1 to 9999, while UtcTicksOutOfRange below states its bound as years 0 to 10,000.
inline constexpr const char* DateTimeBadYear = "Year must be between 1 and 9999.";
inline constexpr const char* DateTimeBadMonth = "Month must be between one and twelve.";
inline constexpr const char* DateArithmetic = "The added or subtracted value results in an un-representable DateTime.";
inline constexpr const char* AddValueOutOfRange = "Value to add was out of range.";
// 120000 months is 12 × 10000, the same span as the ±10000 of BadYearsToAdd.
inline constexpr const char* BadMonthsToAdd = "Months value must be between +/-120000.";
inline constexpr const char* BadYearsToAdd = "Years value must be between +/-10000.";
inline constexpr const char* FileTimeInvalid = "Not a valid Win32 FileTime.";
inline constexpr const char* OleAutDateInvalid = "Not a legal OleAut date.";
inline constexpr const char* OleAutDateScale = "OleAut date did not convert to a DateTime correctly.";
inline constexpr const char* OffsetNotWholeMinutes = "Offset must be specified in whole minutes.";
// Fourteen hours is 840 minutes; OffsetNotWholeMinutes covers offsets with leftover seconds.
inline constexpr const char* OffsetOutOfRange = "Offset must be within plus or minus 14 hours.";
inline constexpr const char* OffsetLocalMismatch = "The UTC Offset of the local dateTime parameter does not match the offset argument.";
// Applies to DateTime values of Utc kind, whose offset can only be zero.
inline constexpr const char* OffsetUtcMismatch = "The UTC Offset for Utc DateTime instances must be 0.";
inline constexpr const char* UtcTicksOutOfRange = "The UTC time represented when the offset is applied must be between year 0 and 10,000.";

// GUIDs.
inline constexpr const char* GuidByteCount = "Byte array for Guid must be exactly 16 bytes long.";
inline constexpr const char* GuidUnrecognized = "Unrecognized Guid format.";
// 32 digits and 4 dashes make 36 characters, grouped 8-4-4-4-12 as the template shows.
inline constexpr const char* GuidInvalidLength = "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx).";
inline constexpr const char* GuidDashes = "Dashes are in the wrong position for GUID parsing.";
inline constexpr const char* GuidInvalidChar = "Guid string should only contain hexadecimal characters.";
// Ten specifiers, five letters each in upper and lower case; TextOfEveryKind formats a GUID with
// "N" as 32 lowercase digits and no dashes.
inline constexpr const char* GuidBadFormatSpecifier =
    "Format string can be only \"D\", \"d\", \"N\", \"n\", \"P\", \"p\", \"B\", \"b\", \"X\" or \"x\".";
// Regular expressions: {0} the pattern, {1} the offset in UTF-16 units, {2} the reason.
inline constexpr const char* RegexInvalidPattern = "Invalid pattern '{0}' at offset {1}. {2}";
inline constexpr const char* RegexIllegalEndEscape = "Illegal \\ at end of pattern.";
// A backslash followed by the placeholder; for q this gives "Unrecognized escape sequence \q."
inline constexpr const char* RegexUnrecognizedEscape = "Unrecognized escape sequence \\{0}.";
inline constexpr const char* RegexInsufficientHex = "Insufficient hex digits.";
inline constexpr const char* RegexMissingControl = "Missing control character.";
// The braces around X are part of the escape syntax being quoted, not a numbered placeholder.
inline constexpr const char* RegexIncompleteProperty = "Incomplete \\p{X} character escape.";
// The group number appears bare, while RegexUndefinedGroupName puts the name in single quotes.
inline constexpr const char* RegexUndefinedGroupNumber = "Reference to undefined group number {0}.";
inline constexpr const char* RegexUndefinedGroupName = "Reference to undefined group name '{0}'.";
inline constexpr const char* RegexMalformedNamedReference = "Malformed \\k<...> named back reference.";
inline constexpr const char* RegexUnterminatedSet = "Unterminated [] set.";
inline constexpr const char* RegexUnterminatedComment = "Unterminated (?#...) comment.";
inline constexpr const char* RegexInvalidGroupName = "Invalid group name: Group names must begin with a word character.";
// These texts report constructs that are not supported, which is separate from the
// malformed-pattern texts above.
inline constexpr const char* RegexUnsupportedConditional = "Conditional groups are not supported.";
inline constexpr const char* RegexUnsupportedBalancing = "Balancing groups are not supported.";
inline constexpr const char* RegexUnsupportedSubtraction = "Character class subtraction is not supported.";
inline constexpr const char* RegexUnsupportedNumberedName = "Group names made of digits are not supported.";
inline constexpr const char* RegexUnsupportedFreeSpacing = "The inline option x (free spacing) is not supported.";
inline constexpr const char* RegexUnsupportedRepeatedNameReference =
    "A back reference to a group name used more than once is not supported.";
// Here {1} counts bytes, while RegexInvalidPattern counts its offset in UTF-16 units. {0} is the
// pattern in double quotes, {2} the cause and {3} the step limit.
inline constexpr const char* RegexStopped =
    "Regex: search for \"{0}\" from byte {1} stopped ({2}, limit {3} steps); no further match is reported.";

// IDN and URI.
inline constexpr const char* IdnIllegalName = "Decoded string is not a valid IDN name.";
inline constexpr const char* UriRelativeOperation = "This operation is not supported for a relative URI.";
// URI texts take no placeholder, so none of them echoes the URI that failed.
inline constexpr const char* UriFormatUndetermined = "Invalid URI: The format of the URI could not be determined.";
inline constexpr const char* UriRelativeGivenAbsolute =
    "A relative URI cannot be created because the 'uriString' parameter represents an absolute URI.";
inline constexpr const char* UriCannotResolve = "Invalid URI: The resolved URI is not well formed.";
// Text encodings ({0}, {1}: filled in by the raising code).
inline constexpr const char* CodePageOutOfRange = "Valid values are between 0 and 65535, inclusive.";
// {0} is the code page number; EncodingNameNotSupported instead quotes a name, as '{0}'.
inline constexpr const char* CodePageNotSupported =
    "No data is available for encoding {0}. For information on defining a custom encoding, see the documentation for the Encoding.RegisterProvider method.";
inline constexpr const char* EncodingNameNotSupported =
    "'{0}' is not a supported encoding name. For information on defining a custom encoding, see the documentation for the Encoding.RegisterProvider method.";
// {0} is the bytes that could not be decoded and {1} their index; EncoderFallbackCharacter below
// uses the same two slots for a character.
inline constexpr const char* DecoderFallbackBytes =
    "Unable to translate bytes {0} at index {1} from specified code page to Unicode.";
inline constexpr const char* EncoderFallbackCharacter =
    "Unable to translate Unicode character {0} at index {1} to specified code page.";
inline constexpr const char* EncodingRecursiveFallback = "Recursive fallback not allowed for character {0}.";
inline constexpr const char* EncodingInvalidReplacement = "String contains invalid Unicode code points.";
// {0} is the code page and {1} the fallback, each in single quotes.
inline constexpr const char* EncodingBufferTooSmall =
    "The output byte buffer is too small to contain the encoded data, encoding codepage '{0}' and fallback '{1}'.";
// Both count texts refer to the limit of an int, which sets the size of the largest result.
inline constexpr const char* GetByteCountOverflow =
    "Too many characters. The resulting number of bytes is larger than what can be returned as an int.";
inline constexpr const char* GetCharCountOverflow =
    "Too many bytes. The resulting number of chars is larger than what can be returned as an int.";
inline constexpr const char* EncodingConverterFailed = "The text converter failed: {0}.";
// Memory streams.
inline constexpr const char* StreamLength = "Stream length must be non-negative and less than 2^31 - 1 - origin.";
inline constexpr const char* MemoryStreamNotExpandable = "Memory stream is not expandable.";
inline constexpr const char* MemoryStreamBufferHidden = "MemoryStream's internal buffer cannot be accessed.";

// File streams. "{0}" stands for the full path, "{1}" for a second value.
inline constexpr const char* EnumOutOfRange = "Enum value was out of legal range.";
inline constexpr const char* EmptyPath = "Empty path name is not legal.";
inline constexpr const char* NullCharInPath = "Null character in path.";
// {0} is the FileMode value and {1} the FileAccess value, neither quoted.
inline constexpr const char* InvalidFileModeAndAccess = "Combining FileMode: {0} with FileAccess: {1} is invalid.";
inline constexpr const char* InvalidAppendMode = "Append access can be requested only in write-only mode.";
// FileNotFound names the whole file, while PathNotFound says only part of the path is missing.
inline constexpr const char* FileNotFound = "Could not find file '{0}'.";
inline constexpr const char* PathNotFound = "Could not find a part of the path '{0}'.";
inline constexpr const char* AccessDenied = "Access to the path '{0}' is denied.";
inline constexpr const char* FileExists = "The file '{0}' already exists.";
inline constexpr const char* PathTooLong = "The path '{0}' is too long, or a component of the specified path is too long.";
// Like the texts above, it quotes the full path as '{0}'.
inline constexpr const char* SharingViolation =
    "The process cannot access the file '{0}' because it is being used by another process.";
// Both Append texts protect data that existed in the file before it was opened in Append mode.
inline constexpr const char* SeekAppendOverwrite =
    "Unable seek backward to overwrite data that previously existed in a file opened in Append mode.";
inline constexpr const char* SetLengthAppendTruncate =
    "Unable to truncate data that previously existed in a file opened in Append mode.";

// Readers and writers of primitive values.
inline constexpr const char* StreamNotReadable = "Stream was not readable.";
inline constexpr const char* StreamNotWritable = "Stream was not writable.";

// Formatting and parsing: composite formats, numbers, dates and times.
inline constexpr const char* FormatInvalidString = "Input string was not in a correct format.";
// Used when a composite item such as {5} refers past the last argument.
inline constexpr const char* FormatIndexOutOfRange =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
inline constexpr const char* FormatBadSpecifier = "Format specifier was invalid.";
// {0} the quote character.
inline constexpr const char* FormatBadQuote = "Cannot find a matching quote character for the character '{0}'.";
inline constexpr const char* Int32Overflow = "Value was either too large or too small for an Int32.";
inline constexpr const char* Int64Overflow = "Value was either too large or too small for an Int64.";

// Cultures: {0} the requested name.
inline constexpr const char* CultureNotSupported = "Culture is not supported. {0} is an invalid culture identifier.";

// Cryptography (X509Certificate.h, SignedCms.h); {0} the library's error text.
inline constexpr const char* CryptographicError = "Error occurred during a cryptographic operation.";
inline constexpr const char* CmsDecodeFailed = "The CMS message could not be decoded: {0}";
inline constexpr const char* CmsNotSignedData = "The CMS message is not signed data.";
inline constexpr const char* CmsSignatureInvalid = "The signature could not be verified: {0}";
inline constexpr const char* CmsNoSigner = "The signed data holds no signer.";
inline constexpr const char* CertificateDecodeFailed = "The certificate could not be decoded: {0}";
inline constexpr const char* CertificateStoreFailed = "The certificate store could not be made: {0}";
// Enumerating a collection that changed after the enumeration began.
inline constexpr const char* CollectionModified = "Collection was modified; enumeration operation may not execute.";

// Values, enumerations, conversions, the type registry and modules (Value.h, Enum.h, Decimal.h,
// ChangeType.h, TypeRegistry.h, ModuleInfo.h), the exception members of Exception.h and console
// colours. {0}, {1}: filled in by the raising code.
inline constexpr const char* SByteOverflow = "Value was either too large or too small for a signed byte.";
inline constexpr const char* ByteOverflow = "Value was either too large or too small for an unsigned byte.";
inline constexpr const char* Int16Overflow = "Value was either too large or too small for an Int16.";
inline constexpr const char* UInt16Overflow = "Value was either too large or too small for a UInt16.";
inline constexpr const char* UInt32Overflow = "Value was either too large or too small for a UInt32.";
inline constexpr const char* UInt64Overflow = "Value was either too large or too small for a UInt64.";
inline constexpr const char* DecimalOverflow = "Value was either too large or too small for a Decimal.";
inline constexpr const char* CharOverflow = "Value was either too large or too small for a character.";
inline constexpr const char* EnumMustSpecifyValue = "Must specify valid information for parsing in the string.";
inline constexpr const char* EnumValueNotFound = "Requested value '{0}' was not found.";
// Four letters in upper and lower case; TextOfEveryKind shows "D" giving "3" for Level::Warn and
// "X" giving "05" for A|C.
inline constexpr const char* EnumBadFormat =
    "Format string can be only \"G\", \"g\", \"X\", \"x\", \"F\", \"f\", \"D\" or \"d\".";
// With the full type names as {0} and {1}, UnboxingIsExact expects "Invalid cast from
// 'System.Int32' to 'System.Int64'." for an Int32 unboxed as int64_t.
inline constexpr const char* InvalidCastFromTo = "Invalid cast from '{0}' to '{1}'.";
// UnboxingIsExact expects exactly this text when an empty Value is unboxed as int32_t.
inline constexpr const char* InvalidCastNullToValueType = "Null object cannot be converted to a value type.";
inline constexpr const char* InvalidCastNotConvertible = "Object must implement IConvertible.";
// DBNull, Empty and IConvertible failures each have their own text, with no placeholder.
inline constexpr const char* InvalidCastFromDBNull = "Object cannot be cast from DBNull to other types.";
inline constexpr const char* InvalidCastToDBNull = "Object cannot be cast to DBNull.";
inline constexpr const char* InvalidCastToEmpty = "Object cannot be cast to Empty.";
inline constexpr const char* BooleanBadFormat = "String '{0}' was not recognized as a valid Boolean.";
inline constexpr const char* CharBadLength = "String must be exactly one character long.";
// {0} is the type name, in single quotes.
inline constexpr const char* TypeLoadCouldNotLoad = "Could not load type '{0}'.";
inline constexpr const char* TypeAlreadyRegistered = "The type '{0}' is already registered.";
inline constexpr const char* ObjectMismatch = "Object does not match target type.";
inline constexpr const char* PropertyNoGetter = "Property get method not found.";
inline constexpr const char* PropertyNoSetter = "Property set method not found.";
inline constexpr const char* PropertyNoCollectionAccessor = "Property '{0}' has no collection accessor.";
inline constexpr const char* MethodNeedsTarget = "Non-static method requires a target.";
inline constexpr const char* ParameterCountMismatch = "Parameter count mismatch.";
// {0} is the module name and {1} its version; the culture and key token are fixed text.
inline constexpr const char* ModuleFullName = "{0}, Version={1}, Culture=neutral, PublicKeyToken=null";
inline constexpr const char* AggregateDefault = "One or more errors occurred.";
inline constexpr const char* AggregateNullInner = "An element of innerExceptions was null.";
// Starts with a newline and ends with a space, so the inner text follows on the same line; for
// index 0 it reads "\n ---> (Inner Exception #0) ".
inline constexpr const char* AggregateInnerException = "\n ---> (Inner Exception #{0}) ";
inline constexpr const char* ConsoleColorUndefined =
    "The ConsoleColor enum value was not defined on that enum. Please use a defined color from the enum.";
// Threads, timers, readers, parsing of dates and times. {0}: the text that failed or the value given.
inline constexpr const char* TimeoutTooLarge = "Time-out interval must be less than 2^32-2.";
// -1 is allowed as well as any non-negative number.
inline constexpr const char* TimeoutNegative = "Number must be either non-negative or -1.";
// {0} is the text of the exception the work item raised; TimerCallbackFailed uses the same slot
// for a callback.
inline constexpr const char* ThreadPoolItemFailed = "ThreadPool: a work item raised an exception: {0}";
inline constexpr const char* TimerCallbackFailed = "Timer: a callback raised an exception: {0}";
inline constexpr const char* ReaderClosed = "Cannot read from a closed TextReader.";
// Holds the same text as NeedPositive, but as its own constant, so editing one leaves the other
// unchanged.
inline constexpr const char* BufferSizeNotPositive = "Positive number required.";
// {0} is the input text, in single quotes; the DateTimeOffset and TimeSpan texts use the same
// form.
inline constexpr const char* DateTimeUnrecognized = "String '{0}' was not recognized as a valid DateTime.";
inline constexpr const char* DateTimeOffsetUnrecognized = "String '{0}' was not recognized as a valid DateTimeOffset.";
inline constexpr const char* TimeSpanUnrecognized = "String '{0}' was not recognized as a valid TimeSpan.";
inline constexpr const char* TimeSpanComponentOverflow =
    "The TimeSpan string '{0}' could not be parsed because at least one of the numeric components is out of range or contains too many digits.";
inline constexpr const char* StartIndexRange = "Index was out of range. Must be non-negative and less than or equal to the size of the collection.";
// HTTP (HttpClient.h); {0}, {1}: filled in by the raising code.
inline constexpr const char* HttpStatusNotSuccess = "Response status code does not indicate success: {0} ({1}).";
inline constexpr const char* HttpStatusNotSuccessNoReason = "Response status code does not indicate success: {0}.";
// {0} is the time-out in milliseconds.
inline constexpr const char* HttpTimedOut =
    "The request was canceled due to the configured time-out of {0} milliseconds elapsing.";
inline constexpr const char* HttpBodyTooLarge =
    "Cannot write more bytes to the buffer than the configured maximum buffer size: {0}.";
// The text itself gives the rule: only http and https targets are followed, and never a step from
// https down to http.
inline constexpr const char* HttpRedirectRefused =
    "The redirect to '{0}' was refused: only http and https addresses are followed, and never from https to http.";
inline constexpr const char* HttpTooManyRedirects = "The request was redirected more than {0} times.";
inline constexpr const char* HttpLibraryFailed = "The HTTP library could not be set up: {0}";
// JSON settings (JsonConfiguration.h): {0} the file name as given, {1} the full path; reasons below.
inline constexpr const char* JsonFileNotFound =
    "The configuration file '{0}' was not found and is not optional. The expected physical path was '{1}'.";
// The reason goes last, after a space, as in "Could not parse the JSON text. A duplicate key 'a'
// was found."
inline constexpr const char* JsonParseFailed = "Could not parse the JSON text. {0}";
inline constexpr const char* JsonFileParseFailed = "Could not parse the JSON file '{0}'. {1}";
inline constexpr const char* JsonDuplicateKey = "A duplicate key '{0}' was found.";
inline constexpr const char* JsonTopLevelNotObject = "Top-level JSON element must be an object. Instead, '{0}' was found.";
inline constexpr const char* JsonTooDeep = "The maximum configured depth of {0} has been exceeded.";
// Line and column numbers are placed bare, with no quotes.
inline constexpr const char* JsonInvalidUtf8 = "Invalid UTF-8 at line {0}, column {1}.";
// Processes (Process.h): {0} the program, {1} the working folder, {2} the system's text.
inline constexpr const char* ProcessNoFileName = "Cannot start process because a file name has not been provided.";
// {2}, the system's text, goes last, after a space.
inline constexpr const char* ProcessStartFailed = "An error occurred trying to start process '{0}' with working directory '{1}'. {2}";
inline constexpr const char* ProcessShellExecuteNotSupported =
    "Starting a process through the system shell (UseShellExecute or a verb) is not supported on this platform.";
// Covers all three inputs: the program, its arguments and its working directory.
inline constexpr const char* ProcessNullCharacter = "The program, its arguments and its working directory cannot contain a null character.";
inline constexpr const char* ProcessNotAssociated = "No process is associated with this object.";
// Registry (Registry.h).
inline constexpr const char* RegistryNotSupported = "Registry is not supported on this platform.";
inline constexpr const char* RegistryNoWrite = "Cannot write to the registry key.";
inline constexpr const char* RegistryKeyClosed = "Cannot access a closed registry key.";
inline constexpr const char* RegistryValueNotFound = "The specified registry key does not exist.";
// No placeholder, so it names neither the value nor the kind.
inline constexpr const char* RegistryKindMismatch =
    "The type of the value object did not match the specified RegistryValueKind or the object could not be properly converted.";

// File-change watchers. {0}: the watched folder, or the handler's exception text.
inline constexpr const char* WatchHandlerFailed = "FileSystemWatcher: a handler raised an exception: {0}";
// {0} is the folder whose changes were lost, quoted.
inline constexpr const char* WatchQueueOverflow = "Too many changes at once: changes in the directory '{0}' were lost.";
inline constexpr const char* WatchedDirectoryGone = "The watched directory '{0}' was deleted, moved or unmounted.";
// Names the Linux inotify limit; the text ends with the quoted path and no period.
inline constexpr const char* WatchLimitReached =
    "The limit on watched directories (fs.inotify.max_user_watches) was reached: '{0}'";
// The filter must be a bare file name; any '/' or NUL in it is reported here with the filter
// quoted.
inline constexpr const char* WatchFilterInvalid = "The filter must be a file name without '/' or NUL: '{0}'";

}  // namespace Platform::Wordings
