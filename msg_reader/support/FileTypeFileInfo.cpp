/*
 * Keeps MagicText in step with MagicBytes: the constructor goes through SetMagicBytes, so both
 * ways of setting the bytes produce the same text.
 */
#include "msg_reader/support/FileTypeFileInfo.h"

namespace RivUroraz::Helpers {

FileTypeFileInfo::FileTypeFileInfo(Platform::Bytes magicBytes, std::string extension, std::string description)
    : extension_(std::move(extension)), description_(std::move(description)) {
  SetMagicBytes(std::move(magicBytes));
}

void FileTypeFileInfo::SetMagicBytes(Platform::Bytes magicBytes) {
  magicBytes_ = std::move(magicBytes);
  magicText_.clear();
  magicText_.reserve(magicBytes_.size());
  // For example, bytes D0 CF 11 E0 give "?", "?", the byte 0x11 and "?".
  for (uint8_t b : magicBytes_) magicText_.push_back(b > 0x7F ? '?' : static_cast<char>(b));
}

}  // namespace RivUroraz::Helpers
