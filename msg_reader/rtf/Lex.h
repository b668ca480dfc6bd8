// File: msg_reader/rtf/Lex.h
//
// Lex: cuts RTF text into tokens. NUL, tab, line feed and carriage return between tokens and inside
// text runs are skipped. A backslash starts a keyword or a symbol: "\b0" is ControlWord "b" with
// argument 0, "\'e4" ControlSymbol "'" with argument 0xE4, "\u-4064" ControlSymbol "u" (every
// keyword beginning with "u" is a ControlSymbol), "\*\htmltag84" StarredWord "htmltag", "\\" and
// "\{" a one-character TextRun. One space after a keyword or its number belongs to it.
//
// Letters are the Unicode letter categories; a character above U+FFFF is neither letter nor digit.
// A keyword's number starts at a minus sign or a digit (an ASCII digit, or above U+00FF any decimal
// digit) and is read as ASCII decimal: a non-ASCII digit or a lone minus raises FormatException,
// a value outside 32 bits OverflowException (also -2147483648). A hexadecimal escape needs two hex
// digits, else FormatException.
#pragma once

#include <cstdint>

#include "msg_reader/rtf/CharacterReader.h"
#include "msg_reader/rtf/Token.h"

namespace RivUroraz::Rtf {

class Lex {
 public:
  // The lexer reads from `reader`, which must outlive it.
  explicit Lex(CharacterReader& reader) noexcept : reader_(reader) {}

  // NextToken: the next token; EndOfInput at the end (and again on every later call).
  Token NextToken();
  // PeekTokenType: skips NUL, tab, line feed and carriage return, then tells the kind of the next
  // token without consuming it (a backslash always reads as ControlWord).
  TokenType PeekTokenType();
  // ClearWhiteSpace: skips NUL, tab, line feed and carriage return and returns the next character
  // without consuming it (-1 at the end).
  int32_t ClearWhiteSpace() noexcept;

  // ParseKeyword: the token after a backslash (already consumed).
  Token ParseKeyword();
  // ParseText: the text run that begins with `first` (already consumed).
  Token ParseText(int32_t first);

  static bool IsLetter(int32_t c) noexcept;
  static bool IsDigit(int32_t c) noexcept;

 private:
  int32_t ParseNumber();
  int32_t ParseHexByte();

  CharacterReader& reader_;
};

}  // namespace RivUroraz::Rtf
