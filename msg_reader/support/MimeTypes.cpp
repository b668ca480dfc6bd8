/*
 * Maps file names to media types and media types to extensions by binary search over the two
 * generated tables, which are sorted by key.
 */
#include "msg_reader/support/MimeTypes.h"

#include <algorithm>
#include <span>

#include "msg_reader/support/MimeTypesTables.h"
#include "platform/Text.h"

namespace RivUroraz::Helpers {

namespace {

using MimeTypesTables::MimeTypePair;

// lower_bound needs the table sorted by key bytes, which matches string_view's bytewise ordering.
// Equality is then checked because lower_bound returns the first key that is not less.
const char* Lookup(std::span<const MimeTypePair> table, std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const MimeTypePair& pair, std::string_view k) { return std::string_view(pair.key) < k; });
  if (it != table.end() && std::string_view(it->key) == key) return it->value;
  return nullptr;
}

// "dir.d\\file" has its last "." before the start of the final name, so it has no extension.
// "trailing." ends with its dot, so it has none either. "data.xml" gives ".xml", keeping the dot
// to match the table keys.
std::string_view ExtensionOf(std::string_view fileName) {
  const size_t separator = fileName.find_last_of("\\/");
  const size_t start = separator == std::string_view::npos ? 0 : separator + 1;
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot < start || dot + 1 == fileName.size()) return {};
  return fileName.substr(dot);
}

}  // namespace

std::string MimeTypes::GetMimeType(std::string_view fileName) {
  const std::string_view extension = ExtensionOf(fileName);
  if (!extension.empty()) {
    const std::span<const MimeTypePair> table(MimeTypesTables::kExtensionToMimeType,
                                              MimeTypesTables::kExtensionToMimeTypeCount);
    if (const char* type = Lookup(table, extension)) return type;
  }
  return "application/octet-stream";
}

std::string MimeTypes::GetExtensionFromMimeType(const std::optional<std::string>& mimeType) {
  return mimeType ? GetExtensionFromMimeType(std::string_view(*mimeType)) : std::string();
}

std::string MimeTypes::GetExtensionFromMimeType(std::string_view mimeType) {
  // The table keys are lower-case, so the input is lowered first; the file-name lookup does no
  // such lowering.
  const std::string lower = Platform::ToLowerInvariant(mimeType);
  const std::span<const MimeTypePair> table(MimeTypesTables::kMimeTypeToExtension,
                                            MimeTypesTables::kMimeTypeToExtensionCount);
  const char* extension = Lookup(table, lower);
  return extension ? extension : "";
}

}  // namespace RivUroraz::Helpers
