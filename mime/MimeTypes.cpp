/*
 * Maps a file name to a media type by its extension, using a case-insensitive hash map built once
 * from Rows(). GetExtension scans backwards for the last dot and stops at a path separator. Any
 * lookup miss returns DefaultMimeType.
 */
#include "mime/MimeTypes.h"

#include <unordered_map>

#include "platform/Text.h"

namespace Missive {

namespace {

using Map = std::unordered_map<std::string_view, std::string_view, Platform::OrdinalIgnoreCaseHash,
                               Platform::OrdinalIgnoreCaseEqual>;

const Map& Table() {
  // Built on first use and never freed, so it stays valid for later callers; emplace keeps the
  // first row when keys repeat.
  static const Map* map = [] {
    auto* built = new Map();
    for (const auto& [key, value] : MimeTypes::Rows()) built->emplace(key, value);
    return built;
  }();
  return *map;
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& MimeTypes::Rows() {
  static const auto* rows = new std::vector<std::pair<std::string_view, std::string_view>>{
#include "mime/MimeTypesTable.inc"
  };
  return *rows;
}

std::string_view MimeTypes::GetExtension(std::string_view fileName) noexcept {
  // Examples: "x.tar.gz" gives ".gz", "name." gives "", and "a.b/c" gives "" because the slash
  // stops the scan.
  for (size_t i = fileName.size(); i-- > 0;) {
    char c = fileName[i];
    if (c == '.') return i + 1 == fileName.size() ? std::string_view() : fileName.substr(i);
    if (c == '\\' || c == '/' || c == ':') break;
  }
  return {};
}

std::string MimeTypes::GetMimeType(std::string_view fileName) {
  auto extension = GetExtension(fileName);
  if (!extension.empty()) {
    const auto& table = Table();
    // The lookup ignores case, so ".PDF" and ".pdf" find the same row.
    if (auto found = table.find(extension); found != table.end()) return std::string(found->second);
  }
  return std::string(DefaultMimeType);
}

}  // namespace Missive
