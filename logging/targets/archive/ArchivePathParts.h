// ArchivePathParts: a path cut into the folder part, the file's base name and its extension, as the
// archive naming rules need them. Only "/" separates folders; the extension starts at the last "."
// of the file name ("" when there is none or the name ends in ".").
//
//   ArchivePathParts parts = ArchivePathParts::Of("/var/log/app.txt");
//   // parts.directory "/var/log", parts.fileName "app.txt", parts.baseName "app", parts.extension ".txt"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace Inkwell::Targets {

struct ArchivePathParts {
  std::string directory;  // everything before the last "/" (without it); "" without a "/"
  std::string fileName;   // the last path part
  std::string baseName;   // fileName without extension
  std::string extension;  // from the last "." on

  // Whether the base name holds a decimal digit (any script). `literal` (one flag per byte of the
  // base name, or empty) marks bytes that a file-name layout wrote as its own text: digits there do
  // not count.
  bool BaseNameHasDigit(const std::vector<bool>& literal = {}) const {
    for (const Platform::Utf8CodePoint point : Platform::CodePoints(baseName)) {
      if (point.offset < literal.size() && literal[point.offset]) continue;
      if (Platform::IsDigit(point.value)) return true;
    }
    return false;
  }

  static ArchivePathParts Of(std::string_view path) {
    ArchivePathParts parts;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) {
      parts.directory = std::string(path.substr(0, slash == 0 ? 1 : slash));
      parts.fileName = std::string(path.substr(slash + 1));
    } else {
      parts.fileName = std::string(path);
    }
    const std::size_t dot = parts.fileName.rfind('.');
    if (dot == std::string::npos || dot + 1 == parts.fileName.size()) {
      parts.baseName = dot == std::string::npos ? parts.fileName : parts.fileName.substr(0, dot);
    } else {
      parts.baseName = parts.fileName.substr(0, dot);
      parts.extension = parts.fileName.substr(dot);
    }
    return parts;
  }
};

}  // namespace Inkwell::Targets
