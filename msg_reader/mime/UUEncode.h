// File: msg_reader/mime/UUEncode.h
//
// UUEncode: decodes uuencoded bodies. Lines start with their byte count; "begin" and "end" lines
// count as empty. Decoding never fails: damaged input gives an empty result.
#pragma once

#include "platform/Bytes.h"

namespace RivUroraz::Mime::Decode {

class UUEncode {
 public:
  // Decode: empty for empty input and for any damage (a character above 127, a line shorter than
  // its count).
  static Platform::Bytes Decode(Platform::ByteSpan input);
};

}  // namespace RivUroraz::Mime::Decode
