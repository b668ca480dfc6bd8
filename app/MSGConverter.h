// File: app/MSGConverter.h
//
// MSGConverter: turns one Outlook .msg file into one .eml file beside it (or at a given path). The
// message is read through the Outlook reader, rebuilt as a MIME message (sender, recipients by kind,
// subject, date, one body, inline resources, attachments and attached Outlook messages) and written
// to a temporary sibling that replaces the target only once complete.
//
// Console: every line goes straight to standard output (also when the program is silent) and is
// never logged. A conversion never throws: each failure becomes its lines and a result of none.
//
// Example:
//   std::optional<std::string> eml = Quillon::MSGConverter::ConvertMsgToEml("mail.msg");
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Quillon::MSGConverter {

// The address used for the default sender and the default recipient (the .invalid domain can never
// reach anyone).
inline constexpr std::string_view PlaceholderAddress = "unknown@quillon.invalid";

// Attached Outlook messages nested deeper than this are not converted (a warning line instead).
inline constexpr int MaxEmbeddedDepth = 8;

// ConvertMsgToEml: the path of the written .eml, or none when nothing was written. An absent or
// empty output path means the message path with its extension replaced by ".eml".
std::optional<std::string> ConvertMsgToEml(const std::string& msgPath,
                                           const std::optional<std::string>& outputPath = std::nullopt);

// RegisterEncodingProviders: registers the code-page encodings once per process; the first success
// prints "Encoding providers registered successfully".
void RegisterEncodingProviders();

// IsValidMsgFile: true when the file opens for reading, holds at least 8 bytes and begins with the
// compound-file signature; any failure gives false.
bool IsValidMsgFile(const std::string& path);

// ExtractEmailFromString: the first address-like run of the text; else the trimmed text when it
// holds "@" and neither a blank nor a colon; else none.
std::optional<std::string> ExtractEmailFromString(const std::optional<std::string>& text);

}  // namespace Quillon::MSGConverter
