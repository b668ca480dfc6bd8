// File: mime/MimeTypes.h
//
// The media type of a file name by its extension: 551 extensions (generated table, see
// tools/mime_message_types), looked up without regard to case; application/octet-stream otherwise.
// The extension is taken with Windows path rules: after the last backslash, slash or drive colon,
// and not when the dot is the last character.
//
// Example:
//   MimeTypes::GetMimeType("C:\\docs\\report.PDF");   // "application/pdf"
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Missive {

class MimeTypes {
 public:
  static constexpr std::string_view DefaultMimeType = "application/octet-stream";

  static std::string GetMimeType(std::string_view fileName);
  // The extension with its dot, or "" when the name has none.
  static std::string_view GetExtension(std::string_view fileName) noexcept;
  // The rows in the order the table is built.
  static const std::vector<std::pair<std::string_view, std::string_view>>& Rows();
};

}  // namespace Missive
