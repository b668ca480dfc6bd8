/*
 * Reads characters from a CharacterReader and turns them into Tokens. NextToken skips NUL, tab,
 * line feed and carriage return, then dispatches on the first character: to ParseKeyword after a
 * backslash, to a group token for a brace, or to ParseText. ParseKeyword uses ParseNumber for
 * numeric arguments and ParseHexByte for "\'" escapes. PeekTokenType makes the same choice without
 * consuming anything.
 */
#include "msg_reader/rtf/Lex.h"

#include <limits>
#include <string>

#include "msg_reader/support/HexDigits.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace RivUroraz::Rtf {

namespace {

constexpr bool IsSkipped(int32_t c) noexcept { return c == 0 || c == '\t' || c == '\n' || c == '\r'; }

// A negative value, such as -1 at the end of input, appends nothing. Values below 0x80 take one
// byte, and the rest are encoded as UTF-8.
void AppendCharacter(std::string& out, int32_t c) {
  if (c >= 0 && c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c >= 0) {
    Platform::AppendUtf8(out, static_cast<char32_t>(c));
  }
}

}  // namespace

bool Lex::IsLetter(int32_t c) noexcept {
  if (c < 0) return false;
  // Inside ASCII only a to z and A to Z count. This keeps digits, minus signs and punctuation out
  // of keyword words.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // Characters are counted in UTF-16 units, and a surrogate unit is no letter.
  return c <= 0xFFFF && Platform::IsLetter(static_cast<char32_t>(c));
}

bool Lex::IsDigit(int32_t c) noexcept {
  if (c >= '0' && c <= '9') return true;
  // Above U+00FF, any platform decimal digit counts. Between U+0080 and U+00FF nothing does, so
  // SUPERSCRIPT TWO ends a keyword.
  return c > 0xFF && c <= 0xFFFF && Platform::IsDigit(static_cast<char32_t>(c));
}

int32_t Lex::ClearWhiteSpace() noexcept {
  int32_t c = reader_.Peek();
  while (IsSkipped(c)) {
    reader_.Read();
    c = reader_.Peek();
  }
  return c;
}

Token Lex::NextToken() {
  const int32_t c = ClearWhiteSpace();
  // This consumes the character ClearWhiteSpace peeked. A -1 from the peek becomes EndOfInput.
  reader_.Read();
  switch (c) {
    case '\\':
      return ParseKeyword();
    case '{':
      return Token(TokenType::GroupOpen);
    case '}':
      return Token(TokenType::GroupClose);
    case -1:
      return Token(TokenType::EndOfInput);
    default:
      return ParseText(c);
  }
}

TokenType Lex::PeekTokenType() {
  switch (ClearWhiteSpace()) {
    case '\\':
      return TokenType::ControlWord;
    case '{':
      return TokenType::GroupOpen;
    case '}':
      return TokenType::GroupClose;
    case -1:
      return TokenType::EndOfInput;
    default:
      return TokenType::TextRun;
  }
}

Token Lex::ParseKeyword() {
  Token token;
  int32_t c = reader_.Peek();
  if (IsLetter(c)) {
    token.SetKind(c == 'u' ? TokenType::ControlSymbol : TokenType::ControlWord);
  } else {
    reader_.Read();
    if (c == '*') {
      token.SetKind(TokenType::StarredWord);
      // This consumes the next character whatever it is. In "\*\htmltag84" that is the second
      // backslash, so the letters "htmltag" are read as the word.
      reader_.Read();  // normally the backslash of the keyword that follows
    } else if (c == '\\' || c == '{' || c == '}') {
      token.SetKind(TokenType::TextRun);
      token.SetWord(std::string(1, static_cast<char>(c)));
      return token;
    } else {
      token.SetKind(TokenType::ControlSymbol);
      std::string word;
      // At the end of input c is -1, so the word stays empty.
      AppendCharacter(word, c);  // a backslash at the very end gives an empty word
      token.SetWord(std::move(word));
      if (c == '\'') {
        token.SetArgument(ParseHexByte());
        token.SetHasArgument(true);
      }
      return token;
    }
  }

  std::string word;
  while (IsLetter(c = reader_.Peek())) AppendCharacter(word, reader_.Read());
  token.SetWord(std::move(word));
  // A minus sign or a digit starts an argument. For "\li-20" c is '-', and the argument is -20.
  if (IsDigit(c) || c == '-') {
    token.SetHasArgument(true);
    token.SetArgument(ParseNumber());
  }
  // Exactly one space is consumed, so in "\b0  x" the second space starts the text run.
  if (reader_.Peek() == ' ') reader_.Read();
  return token;
}

int32_t Lex::ParseNumber() {
  bool negative = false;
  if (reader_.Peek() == '-') {
    reader_.Read();
    negative = true;
  }
  // The digits are read first and then parsed as ASCII decimal, as a whole.
  bool any = false;
  bool foreignDigit = false;
  bool overflow = false;
  int64_t value = 0;
  // All the digits are consumed before any error is raised, including foreign digits.
  for (int32_t c = reader_.Peek(); IsDigit(c); c = reader_.Peek()) {
    reader_.Read();
    any = true;
    if (c > '9') {
      foreignDigit = true;
    } else if (!overflow) {
      value = value * 10 + (c - '0');
      // Accumulation stops once the value passes the 32-bit maximum, so the int64 cannot overflow.
      // The sign is applied only later, so 2147483648 overflows even after a minus.
      overflow = value > std::numeric_limits<int32_t>::max();
    }
  }
  if (!any || foreignDigit) throw Platform::FormatException(Platform::Wordings::FormatInvalidString);
  if (overflow) throw Platform::OverflowException(Platform::Wordings::Int32Overflow);
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t Lex::ParseHexByte() {
  // Each hex digit is one Read. A non-hex character, or the end of input, gives a negative value.
  const int high = Helpers::HexDigitValue(reader_.Read());
  const int low = Helpers::HexDigitValue(reader_.Read());
  if (high < 0 || low < 0) throw Platform::FormatException(Platform::Wordings::FormatInvalidString);
  // For "e4", this gives 14 * 16 + 4 = 228.
  return high * 16 + low;
}

Token Lex::ParseText(int32_t first) {
  std::string text;
  AppendCharacter(text, first);
  // The character reader extends the run. In the tests, runs stop before a backslash or a brace
  // and leave out the skipped control characters.
  reader_.AppendTextRun(text);
  return Token(TokenType::TextRun, std::move(text));
}

}  // namespace RivUroraz::Rtf
