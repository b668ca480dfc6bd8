// File: msg_reader/mime/MailPriority.h
//
// MailPriority: the importance of a message, and ContentTransferEncoding: the body encodings the
// small MIME reader knows.
#pragma once

#include <cstdint>

namespace RivUroraz::Mime {

enum class MailPriority : int32_t { Normal = 0, Low = 1, High = 2 };

enum class ContentTransferEncoding : int32_t {
  SevenBit = 0,
  EightBit = 1,
  QuotedPrintable = 2,
  Base64 = 3,
  Binary = 4,
  UUEncode = 5,
};

}  // namespace RivUroraz::Mime
