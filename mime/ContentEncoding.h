// File: mime/ContentEncoding.h
//
// The content transfer encodings of a MIME part, by the values the Content-Transfer-Encoding
// tokens are indexed with.
#pragma once

#include <cstdint>

namespace Missive {

enum class ContentEncoding : int32_t {
  Default = 0,          // no header
  SevenBit = 1,         // "7bit"
  EightBit = 2,         // "8bit"
  Binary = 3,           // "binary"
  Base64 = 4,           // "base64"
  QuotedPrintable = 5,  // "quoted-printable"
  UUEncode = 6,         // "x-uuencode"
};

}  // namespace Missive
