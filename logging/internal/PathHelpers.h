// PathHelpers: path joining, trimming of trailing separators and the temporary-folder test of the
// file target.
//
// Example:
//   PathHelpers::CombinePaths("/var", "log", "app.log");        // "/var/log/app.log"
//   PathHelpers::TrimDirectorySeparators("/var/log/");          // "/var/log"
//   PathHelpers::IsTempDir("/tmp/app", "/tmp/");                // true
#pragma once

#include <string>
#include <string_view>

namespace Inkwell::Internal {

class PathHelpers {
 public:
  PathHelpers() = delete;

  // CombinePaths: path joined with directory when that is not empty, then with file when that is
  // not empty. A rooted part ("/...") replaces what came before it, as path joining does.
  static std::string CombinePaths(std::string_view path, std::string_view directory, std::string_view file);

  // TrimDirectorySeparators: path without its trailing '/' and '\' characters; path itself when
  // what is left ends with ':' (a drive root such as "C:\").
  static std::string_view TrimDirectorySeparators(std::string_view path) noexcept;

  // IsTempDir: whether directory (made absolute) is the temporary folder tempDir or lies below it
  // (compared ignoring case; the match must end at a '/' or at the end of the path), or, when
  // tempDir starts with "/tmp", whether directory starts with "/var/tmp/". False when either is
  // empty.
  static bool IsTempDir(std::string_view directory, std::string_view tempDir);
};

}  // namespace Inkwell::Internal
