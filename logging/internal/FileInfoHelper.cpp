/*
 * Answers two file questions used by the file target: a creation time that can be trusted, falling
 * back to the last-write time, and whether a path is relative, judged by its first two characters.
 */
#include "logging/internal/FileInfoHelper.h"

#include "platform/FileSystemAccess.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

std::optional<Platform::DateTime> FileInfoHelper::LookupValidFileCreationTimeUtc(const std::string& path) {
  const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
  if (!status) return std::nullopt;
  // Example: a birth time in 1975 fails the year test, so the last-write time is returned even
  // when the file system reports a birth time.
  if (status->birthTimeUtc && status->birthTimeUtc->Year() >= 1980) return status->birthTimeUtc;
  return status->lastWriteTimeUtc;
}

bool FileInfoHelper::IsRelativeFilePath(std::string_view path) noexcept {
  const std::string_view trimmed = Platform::TrimStart(path);
  if (trimmed.empty()) return false;
  if (trimmed[0] == '/' || trimmed[0] == '\\') return false;
  // The second character (not byte) decides: "C:logs" names a drive.
  const std::size_t second = Platform::DecodeUtf8At(trimmed, 0).length;
  return !(second < trimmed.size() && trimmed[second] == ':');
}

}  // namespace Inkwell::Internal
