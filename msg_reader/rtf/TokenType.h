// File: msg_reader/rtf/TokenType.h
//
// TokenType: the kind of an RTF token. The values are fixed.
#pragma once

#include <cstdint>

namespace RivUroraz::Rtf {

enum class TokenType : int32_t {
  Empty = 0,          // never produced by the lexer
  ControlWord = 1,    // a backslash and a keyword (except keywords beginning with "u")
  StarredWord = 2,    // "\*" with one more character and a keyword: an ignorable destination
  ControlSymbol = 3,  // a backslash and a non-letter, and every keyword beginning with "u"
  TextRun = 4,        // text, and an escaped backslash or brace
  EndOfInput = 5,
  GroupOpen = 6,
  GroupClose = 7,
};

}  // namespace RivUroraz::Rtf
