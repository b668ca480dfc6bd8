// File: msg_reader/support/MimeTypes.h
//
// MimeTypes: the message reader's media type of a file name and extension of a media type, from
// the generated tables (see tools/mime_types/README.md).
//
// Example:
//   RivUroraz::Helpers::MimeTypes::GetMimeType("report.pdf");           // "application/pdf"
//   RivUroraz::Helpers::MimeTypes::GetExtensionFromMimeType("IMAGE/JPEG"); // ".jpg"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace RivUroraz::Helpers {

class MimeTypes {
 public:
  // GetMimeType: the media type of the name's extension, which runs from the last "." after the
  // last "\" or "/" to the end (names come from Windows). The lookup is exact and case-sensitive
  // (".PDF" is not ".pdf"); a name without extension, or one not in the table, gives
  // "application/octet-stream".
  static std::string GetMimeType(std::string_view fileName);

  // GetExtensionFromMimeType: the extension with its leading dot for a media type compared
  // lower-cased (invariant); "" for an absent or unknown media type.
  static std::string GetExtensionFromMimeType(const std::optional<std::string>& mimeType);
  static std::string GetExtensionFromMimeType(std::string_view mimeType);
};

}  // namespace RivUroraz::Helpers
