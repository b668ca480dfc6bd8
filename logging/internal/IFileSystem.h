// IFileSystem: the two file operations the configuration loader needs, behind an interface so
// tests can substitute them.
#pragma once

#include <memory>
#include <string>

#include "platform/TextReader.h"

namespace Inkwell::Internal {

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // Whether a file (not a folder) exists at the path; false when that cannot be told.
  virtual bool FileExists(const std::string& path) const = 0;
  // A reader over the file's text: UTF-8 unless a byte-order mark says otherwise, 1024-byte
  // buffer. The file stream's exceptions when it cannot be opened.
  virtual std::unique_ptr<Platform::TextReader> LoadTextFile(const std::string& path) const = 0;

 protected:
  IFileSystem() = default;
  IFileSystem(const IFileSystem&) = default;
  IFileSystem& operator=(const IFileSystem&) = default;
};

}  // namespace Inkwell::Internal
