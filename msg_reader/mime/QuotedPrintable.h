// File: msg_reader/mime/QuotedPrintable.h
//
// QuotedPrintable: quoted-printable decoding for bodies (content-transfer-encoding) and for the
// "Q" encoded words of headers ("_" is a space there). Malformed escapes become literal bytes;
// decoding never fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Encoding.h"

namespace RivUroraz::Mime::Decode {

class QuotedPrintable {
 public:
  // DecodeContentTransferEncoding: the body form.
  static Platform::Bytes DecodeContentTransferEncoding(std::string_view toDecode);
  // DecodeEncodedWord: the encoded-word form, decoded with the encoding (ArgumentNullException
  // "encoding" for null).
  static std::string DecodeEncodedWord(std::string_view toDecode, const std::shared_ptr<const Platform::Encoding>& encoding);

  // Rfc2047QuotedPrintableDecode: the walk behind both. CR not followed by LF and LF not preceded by
  // CR are dropped, then every control character except TAB, LF and CR (and DEL). Then "=" with two
  // more characters is one escape (DecodeEqualSign), "=" with fewer ends the text literally, "_" is a
  // space in encoded-word mode, and any other character gives the low byte of its UTF-16 unit.
  static Platform::Bytes Rfc2047QuotedPrintableDecode(std::string_view toDecode, bool encodedWordVariant);

  static std::u16string RemoveIllegalControlCharacters(std::u16string_view input);
  static std::u16string RemoveCarriageReturnAndNewLineIfNotInPair(std::u16string_view input);

  // DecodeEqualSign: "=" CR LF gives nothing; "=" and two hexadecimal digits give that byte;
  // anything else its three characters as US-ASCII. ArgumentException ("decode") when the text is not
  // three characters long ("decode must have length 3") or does not start with "=" ("decode must
  // start with an equal sign").
  static Platform::Bytes DecodeEqualSign(std::u16string_view decode);
  // DecodeEqualSignNotLongEnough: a trailing "=" with fewer than two characters after it, as
  // US-ASCII. ArgumentException for a text of 3 or more characters ("decode must have length lower
  // than 3"), an empty one ("decode must have length lower at least 1") or one not starting with "="
  // ("First part of decode must be an equal sign").
  static Platform::Bytes DecodeEqualSignNotLongEnough(std::u16string_view decode);
};

}  // namespace RivUroraz::Mime::Decode
