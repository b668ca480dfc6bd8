// File: msg_reader/mime/Rfc2231Decoder.h
//
// Rfc2231Decoder: splits a header value such as `attachment; filename*0*=utf-8''a%20b; size=12`
// into name and value pairs, joining RFC 2231 continuations and decoding their charset sections.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RivUroraz::Mime::Decode {

class Rfc2231Decoder {
 public:
  using Pair = std::pair<std::string, std::string>;  // name ("" for the leading value), value

  // Decode: a quoted value followed by white space gets "; " after it; two leading tokens separated
  // by white space get "; " between them; the value is split at semicolons outside double quotes
  // (empty pieces skipped) and each piece at its first "=" (no "=": empty name). Then DecodePairs.
  static std::vector<Pair> Decode(std::string_view toDecode);

  // DecodePairs: "name*0" or "name*0*" starts a run of sections name*1, name*2, ... (each plain,
  // or encoded when its name ends in "*"); the run becomes one pair "name". "name*" alone is one
  // encoded value. Encoded sections are percent-decoded to bytes and decoded with the charset of
  // the first section (UTF-8 when it was plain); adjacent encoded sections are joined as bytes.
  static std::vector<Pair> DecodePairs(const std::vector<Pair>& pairs);

  // DecodeSingleValue: "charset'language'text" -> the text percent-decoded ("%" and two hexadecimal
  // digits; any other "%" stays) and decoded with the charset through EncodingFinder. A value
  // without an apostrophe stays as it is.
  static std::string DecodeSingleValue(std::string_view value);
};

}  // namespace RivUroraz::Mime::Decode
