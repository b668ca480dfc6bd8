// FileInfoHelper: file facts the file target needs to decide on archiving.
//
// Example:
//   std::optional<Platform::DateTime> created = FileInfoHelper::LookupValidFileCreationTimeUtc(path);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace Inkwell::Internal {

class FileInfoHelper {
 public:
  FileInfoHelper() = delete;

  // LookupValidFileCreationTimeUtc: the file's creation (birth) time in UTC, read through the
  // installed file-system layer. Where the file system keeps no birth time, or gives one before
  // 1980, the last-write time in UTC stands in. None when the file does not exist.
  static std::optional<Platform::DateTime> LookupValidFileCreationTimeUtc(const std::string& path);

  // IsRelativeFilePath: after leading white space is trimmed, false for "", for a path starting
  // with '/' or '\', and for one whose second character is ':' ("C:logs"); true otherwise.
  static bool IsRelativeFilePath(std::string_view path) noexcept;
};

}  // namespace Inkwell::Internal
