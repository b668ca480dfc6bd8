// ConditionTokenizer: cuts condition text into tokens, reading code points from a
// SimpleStringReader (the same reader the layout parser holds when a condition stands in a
// renderer option). '}' and ':' end the condition without being consumed.
//
// Tokens: numbers (a decimal digit, then digits and '.', so "1.2.3" is one token), quoted texts
// (the token keeps its quotes; a doubled quote continues the text), keywords (a letter or '_', then
// letters, digits, '_' and '-', so "starts-with" is one word) and the punctuation of the table in
// ConditionTokenType. Characters above U+FFFF are neither letters, digits nor white space.
//
// Errors are ConditionParseExceptions: "Cannot read past end of stream.", "String literal is
// missing a closing quote character.", "Expected '&&' but got '&'", "Expected '||' but got '|'",
// "Invalid token: {0}" (a control character or any character from U+0080 on) and
// "Invalid punctuation: {0}".
//
// Example:
//   Internal::SimpleStringReader reader("level >= 'Warn'");
//   ConditionTokenizer tokenizer(reader);   // TokenType() is Keyword, TokenValue() "level"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "logging/conditions/ConditionParseException.h"
#include "logging/internal/SimpleStringReader.h"

namespace Inkwell::Conditions {

enum class ConditionTokenType : int32_t {
  EndOfInput = 0,
  BeginningOfInput = 1,
  Number = 2,
  String = 3,
  Keyword = 4,
  Whitespace = 5,
  FirstPunct = 6,
  LessThan = 7,
  GreaterThan = 8,
  LessThanOrEqualTo = 9,
  GreaterThanOrEqualTo = 10,
  EqualTo = 11,
  NotEqual = 12,
  LeftParen = 13,
  RightParen = 14,
  Dot = 15,
  Comma = 16,
  Not = 17,
  And = 18,
  Or = 19,
  Minus = 20,
  LastPunct = 21,
  Invalid = 22,
  ClosingCurlyBrace = 23,
  Colon = 24,
  Exclamation = 25,
  Ampersand = 26,
};

// The enumerator's name ("Keyword"); the number for a value outside the enum.
std::string ToString(ConditionTokenType type);

class ConditionTokenizer {
 public:
  // Reads the first token. The reader must outlive the tokenizer.
  explicit ConditionTokenizer(Internal::SimpleStringReader& reader);

  ConditionTokenType TokenType() const noexcept { return tokenType_; }
  const std::string& TokenValue() const noexcept { return tokenValue_; }
  bool IsEndOfInput() const noexcept { return tokenType_ == ConditionTokenType::EndOfInput; }
  // Whether the current token is that keyword (ignoring case) / of that type.
  bool IsKeyword(std::string_view keyword) const;
  bool IsToken(ConditionTokenType type) const noexcept { return tokenType_ == type; }

  void GetNextToken();
  // Reads on when the current token has that type; else "Expected token of type: {0}, got {1} ({2})."
  void Expect(ConditionTokenType type);
  // The current keyword's text, reading on; else "Identifier expected".
  std::string EatKeyword();

 private:
  void ReadNumber(int32_t first);
  void ReadString();
  void ReadKeyword(int32_t first);
  void ReadPunctuation(int32_t c);

  Internal::SimpleStringReader& reader_;
  ConditionTokenType tokenType_ = ConditionTokenType::BeginningOfInput;
  std::string tokenValue_;
};

}  // namespace Inkwell::Conditions
