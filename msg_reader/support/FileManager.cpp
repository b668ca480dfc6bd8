/*
 * Drops, byte by byte, the characters Windows refuses in file names. Bytes from 0x80 up pass the
 * below-0x20 check, so UTF-8 sequences of other characters stay whole.
 */
#include "msg_reader/support/FileManager.h"

namespace RivUroraz::Helpers {

std::string FileManager::RemoveInvalidFileNameChars(std::string_view fileName) {
  std::string result;
  result.reserve(fileName.size());
  for (char c : fileName) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) continue;
    switch (c) {
      case '"': case '<': case '>': case '|': case ':': case '*': case '?': case '\\': case '/':
        continue;
      default:
        result.push_back(c);
    }
  }
  return result;
}

}  // namespace RivUroraz::Helpers
