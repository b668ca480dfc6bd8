// File: msg_reader/support/FileManager.h
//
// FileManager: file-name cleaning for attachment names.
#pragma once

#include <string>
#include <string_view>

namespace RivUroraz::Helpers {

class FileManager {
 public:
  // RemoveInvalidFileNameChars: the name without the characters Windows refuses in file names:
  // " < > | : * ? \ / and U+0000 to U+001F.
  static std::string RemoveInvalidFileNameChars(std::string_view fileName);
};

}  // namespace RivUroraz::Helpers
