#include "logging/internal/PathHelpers.h"

#include "platform/FileSystemAccess.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

namespace {

void Join(std::string& path, std::string_view part) {
  if (part.empty()) return;
  if (path.empty() || part.front() == '/') {
    path.assign(part);
    return;
  }
  if (path.back() != '/') path.push_back('/');
  path.append(part);
}

}  // namespace

std::string PathHelpers::CombinePaths(std::string_view path, std::string_view directory, std::string_view file) {
  std::string combined(path);
  Join(combined, directory);
  Join(combined, file);
  return combined;
}

std::string_view PathHelpers::TrimDirectorySeparators(std::string_view path) noexcept {
  std::string_view trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.remove_suffix(1);
  if (!trimmed.empty() && trimmed.back() == ':') return path;
  return trimmed;
}

bool PathHelpers::IsTempDir(std::string_view directory, std::string_view tempDir) {
  const std::string_view temp = TrimDirectorySeparators(tempDir);
  if (directory.empty() || temp.empty()) return false;
  const std::string fullPath = Platform::FileSystemAccess::FullPath(directory);
  if (fullPath.empty()) return false;
  if (Platform::StartsWithIgnoreCase(fullPath, temp)) {
    // The prefix must be the whole path or whole folders of it ("/var/scratchdata" is not below
    // "/var/scratch"). Ignoring case keeps character lengths, not always byte lengths: find the
    // end of the match by characters.
    std::size_t end = 0;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < temp.size(); ++characters) i += Platform::DecodeUtf8At(temp, i).length;
    for (; characters > 0 && end < fullPath.size(); --characters) end += Platform::DecodeUtf8At(fullPath, end).length;
    if (end == fullPath.size() || fullPath[end] == '/' || temp.back() == '/' || temp.back() == '\\') return true;
  }
  return Platform::StartsWithIgnoreCase(temp, "/tmp") && directory.size() > 8 && directory.substr(0, 9) == "/var/tmp/";
}

}  // namespace Inkwell::Internal
