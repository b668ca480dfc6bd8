// File: msg_reader/mime/Base64.h
//
// Base64: the small MIME reader's base64 decoder (with repair) and encoder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Encoding.h"

namespace RivUroraz::Mime::Decode {

class Base64 {
 public:
  // Decode: standard base64 (A-Z a-z 0-9 + /, "=" padding at the end only, white space ignored).
  // Text that does not decode is repaired with RemoveInvalidBase64Chars and decoded again; if that
  // fails too the result is empty. Never raises.
  static Platform::Bytes Decode(std::string_view base64Encoded);
  // Decode and then decode the bytes with the encoding (ArgumentNullException "encoding" for null).
  static std::string Decode(std::string_view base64Encoded, const std::shared_ptr<const Platform::Encoding>& encoding);

  // RemoveInvalidBase64Chars: keeps only A-Z a-z 0-9 + / and pads with "=" to a multiple of 4
  // ("==" after a remainder of 2, "=" after 3 or 1; the last stays undecodable).
  static std::string RemoveInvalidBase64Chars(std::string_view base64Encoded);

  // TryDecodeStrict: the strict decoding alone; nothing when the text is not valid base64.
  static std::optional<Platform::Bytes> TryDecodeStrict(std::string_view base64Encoded);

  // Encode: standard base64 with padding, on one line.
  static std::string Encode(Platform::ByteSpan bytes);
};

}  // namespace RivUroraz::Mime::Decode
