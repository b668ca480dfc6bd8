// File: msg_reader/mime/EncodedWord.h
//
// EncodedWord: decodes RFC 2047 encoded words ("=?utf-8?B?...?=") inside header text to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace RivUroraz::Mime::Decode {

class EncodedWord {
 public:
  // Decode: white space between two adjacent encoded words is removed; the text is cut into encoded
  // words and runs without "="; adjacent words of the same charset and encoding letter are joined
  // as bytes before they are decoded (so a character split across two words survives); text runs
  // are kept and a lone "=" outside any word is dropped. "B" is base64, "Q" quoted-printable (any
  // case); another letter raises ArgumentException "The encoding X was not recognized". The
  // charset goes through EncodingFinder.
  static std::string Decode(std::string_view encodedWords);
};

}  // namespace RivUroraz::Mime::Decode
