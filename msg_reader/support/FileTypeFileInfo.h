// File: msg_reader/support/FileTypeFileInfo.h
//
// FileTypeFileInfo: one row of the file-type table of FileTypeSelector: the magic bytes a file
// starts with, their ASCII text (each byte above 0x7F as "?"), the extension without dot and a
// description (used as a file name of last resort).
#pragma once

#include <string>

#include "platform/Bytes.h"

namespace RivUroraz::Helpers {

class FileTypeFileInfo {
 public:
  FileTypeFileInfo() = default;
  FileTypeFileInfo(Platform::Bytes magicBytes, std::string extension, std::string description);

  const Platform::Bytes& MagicBytes() const noexcept { return magicBytes_; }
  // Also sets MagicText.
  void SetMagicBytes(Platform::Bytes magicBytes);
  const std::string& MagicText() const noexcept { return magicText_; }
  const std::string& Extension() const noexcept { return extension_; }
  void SetExtension(std::string extension) { extension_ = std::move(extension); }
  const std::string& Description() const noexcept { return description_; }
  void SetDescription(std::string description) { description_ = std::move(description); }

 private:
  Platform::Bytes magicBytes_;
  std::string magicText_;
  std::string extension_;
  std::string description_;
};

}  // namespace RivUroraz::Helpers
