/*
 * Turns condition text into a stream of tokens, holding one at a time: the constructor reads the
 * first, and each GetNextToken, Expect or EatKeyword replaces tokenType_ and tokenValue_ with the
 * next. GetNextToken skips white space, then picks a reader by the first code point (number,
 * quoted text, keyword or punctuation). Each reader consumes code points from the shared
 * SimpleStringReader only as far as its token goes, peeking before it reads. Reaching the end of
 * input, or peeking '}' or ':', leaves the EndOfInput state, and calling GetNextToken again from
 * that state throws.
 */
#include "logging/conditions/ConditionTokenizer.h"

#include <array>

#include "platform/Text.h"

namespace Inkwell::Conditions {

namespace {

// What the reader's Peek and Read give once the text is exhausted.
constexpr int32_t kEnd = -1;

// Characters beyond the Basic Multilingual Plane count as neither letter, digit nor white space.
bool IsSupplementary(int32_t c) noexcept { return c > 0xFFFF; }
bool IsWhiteSpace(int32_t c) noexcept {
  return c >= 0 && !IsSupplementary(c) && Platform::IsWhiteSpace(static_cast<char32_t>(c));
}
bool IsLetter(int32_t c) noexcept {
  return c >= 0 && !IsSupplementary(c) && Platform::IsLetter(static_cast<char32_t>(c));
}
bool IsDigit(int32_t c) noexcept {
  return c >= 0 && !IsSupplementary(c) && Platform::IsDigit(static_cast<char32_t>(c));
}

// A decimal digit: ASCII, or a Unicode digit beyond Latin-1.
bool StartsNumber(int32_t c) noexcept { return (c >= '0' && c <= '9') || (c > 0xFF && IsDigit(c)); }

// Maps each ASCII code to the one-character punctuation token it forms, with every other slot
// Invalid; the table is built on the first call.
const std::array<ConditionTokenType, 128>& CharTable() {
  static const std::array<ConditionTokenType, 128> table = [] {
    std::array<ConditionTokenType, 128> t{};
    t.fill(ConditionTokenType::Invalid);
    t['('] = ConditionTokenType::LeftParen;
    t[')'] = ConditionTokenType::RightParen;
    t['.'] = ConditionTokenType::Dot;
    t[','] = ConditionTokenType::Comma;
    t['!'] = ConditionTokenType::Not;
    t['-'] = ConditionTokenType::Minus;
    return t;
  }();
  return table;
}

// Encodes one code point as UTF-8, so a multi-byte letter or digit is appended to tokenValue_
// whole.
std::string CharText(int32_t c) {
  std::string text;
  Platform::AppendUtf8(text, static_cast<char32_t>(c));
  return text;
}

}  // namespace

std::string ToString(ConditionTokenType type) {
  // Indexed by the enumerator's value, so the names must stay in the same order as
  // ConditionTokenType, 0 through 26; for example, 22 gives "Invalid".
  static constexpr std::array<const char*, 27> kNames = {
      "EndOfInput", "BeginningOfInput", "Number", "String", "Keyword", "Whitespace", "FirstPunct", "LessThan",
      "GreaterThan", "LessThanOrEqualTo", "GreaterThanOrEqualTo", "EqualTo", "NotEqual", "LeftParen", "RightParen",
      "Dot", "Comma", "Not", "And", "Or", "Minus", "LastPunct", "Invalid", "ClosingCurlyBrace", "Colon",
      "Exclamation", "Ampersand"};
  const auto index = static_cast<int32_t>(type);
  if (index < 0 || index >= static_cast<int32_t>(kNames.size())) return std::to_string(index);
  return kNames[static_cast<std::size_t>(index)];
}

// tokenType_ starts as BeginningOfInput, so this first GetNextToken passes the end-of-stream
// check.
ConditionTokenizer::ConditionTokenizer(Internal::SimpleStringReader& reader) : reader_(reader) { GetNextToken(); }

bool ConditionTokenizer::IsKeyword(std::string_view keyword) const {
  return tokenType_ == ConditionTokenType::Keyword && Platform::EqualsOrdinalIgnoreCase(tokenValue_, keyword);
}

void ConditionTokenizer::Expect(ConditionTokenType type) {
  // On a mismatch the current token stays in place and the message carries its type and text; for
  // example, expecting RightParen at "level" gives "... got Keyword (level).".
  if (tokenType_ != type) {
    throw ConditionParseException("Expected token of type: " + ToString(type) + ", got " + ToString(tokenType_) + " (" +
                                  tokenValue_ + ").");
  }
  GetNextToken();
}

std::string ConditionTokenizer::EatKeyword() {
  if (tokenType_ != ConditionTokenType::Keyword) throw ConditionParseException("Identifier expected");
  std::string keyword = tokenValue_;
  GetNextToken();
  return keyword;
}

void ConditionTokenizer::GetNextToken() {
  // Once EndOfInput has been produced, asking for another token is a parse error rather than a
  // repeated EndOfInput.
  if (tokenType_ == ConditionTokenType::EndOfInput) throw ConditionParseException("Cannot read past end of stream.");
  while (IsWhiteSpace(reader_.Peek())) reader_.Read();
  const int32_t c = reader_.Peek();
  if (c == kEnd) {
    tokenType_ = ConditionTokenType::EndOfInput;
    tokenValue_.clear();
    return;
  }
  // Only numbers, keywords and punctuation have their first code point read here, because
  // ReadString reads its own opening quote. '-' never starts a number, so "-5" is Minus followed
  // by Number "5".
  if (StartsNumber(c)) {
    ReadNumber(reader_.Read());
  } else if (c == '\'') {
    ReadString();
  } else if (c == '_' || IsLetter(c)) {
    ReadKeyword(reader_.Read());
  } else if (c == '}' || c == ':') {
    // The '}' or ':' is only peeked, so whoever owns the reader still finds it there after the
    // condition ends.
    tokenType_ = ConditionTokenType::EndOfInput;
    tokenValue_.clear();
  } else {
    ReadPunctuation(reader_.Read());
  }
}

void ConditionTokenizer::ReadNumber(int32_t first) {
  tokenType_ = ConditionTokenType::Number;
  tokenValue_ = CharText(first);
  // Any run of digits and dots is taken, so "12.5x" gives Number "12.5" and then Keyword "x".
  for (int32_t c = reader_.Peek(); c == '.' || IsDigit(c); c = reader_.Peek()) tokenValue_ += CharText(reader_.Read());
}

void ConditionTokenizer::ReadString() {
  // The token value is the raw source, quotes included: 'it''s' yields the seven-character value
  // 'it''s', with the doubled quote kept as written.
  std::string text(1, static_cast<char>(reader_.Read()));  // the opening quote
  for (;;) {
    const int32_t c = reader_.Read();
    if (c == kEnd) throw ConditionParseException("String literal is missing a closing quote character.");
    text += CharText(c);
    if (c != '\'') continue;
    if (reader_.Peek() != '\'') break;
    text += CharText(reader_.Read());  // a doubled quote stands for one and the text goes on
  }
  tokenType_ = ConditionTokenType::String;
  tokenValue_ = std::move(text);
}

void ConditionTokenizer::ReadKeyword(int32_t first) {
  tokenType_ = ConditionTokenType::Keyword;
  tokenValue_ = CharText(first);
  // '-' counts as a word character here, so "a-1" is one keyword rather than a minus expression.
  for (int32_t c = reader_.Peek(); c == '_' || c == '-' || IsLetter(c) || IsDigit(c); c = reader_.Peek()) {
    tokenValue_ += CharText(reader_.Read());
  }
}

void ConditionTokenizer::ReadPunctuation(int32_t c) {
  tokenValue_ = CharText(c);
  const int32_t next = reader_.Peek();
  auto take = [&](ConditionTokenType type) {
    tokenValue_ += CharText(reader_.Read());
    tokenType_ = type;
  };
  // Two-character operators are decided by peeking one code point. "<>" and "!=" both give
  // NotEqual, "<=" gives LessThanOrEqualTo, and both "=" and "==" give EqualTo; a lone '&' or '|'
  // is an error.
  switch (c) {
    case '<':
      if (next == '>') return take(ConditionTokenType::NotEqual);
      if (next == '=') return take(ConditionTokenType::LessThanOrEqualTo);
      tokenType_ = ConditionTokenType::LessThan;
      return;
    case '>':
      if (next == '=') return take(ConditionTokenType::GreaterThanOrEqualTo);
      tokenType_ = ConditionTokenType::GreaterThan;
      return;
    case '!':
      if (next == '=') return take(ConditionTokenType::NotEqual);
      tokenType_ = ConditionTokenType::Not;
      return;
    case '&':
      if (next == '&') return take(ConditionTokenType::And);
      throw ConditionParseException("Expected '&&' but got '&'");
    case '|':
      if (next == '|') return take(ConditionTokenType::Or);
      throw ConditionParseException("Expected '||' but got '|'");
    case '=':
      if (next == '=') return take(ConditionTokenType::EqualTo);
      tokenType_ = ConditionTokenType::EqualTo;
      return;
    default: break;
  }
  // A control character, or any code point from 128 up that was not a letter or digit (such as
  // '§'), fails here because CharTable covers ASCII only. '#' passes this check and fails as
  // "Invalid punctuation".
  if (c < 32 || c >= 128) throw ConditionParseException("Invalid token: " + tokenValue_);
  const ConditionTokenType type = CharTable()[static_cast<std::size_t>(c)];
  if (type == ConditionTokenType::Invalid) throw ConditionParseException("Invalid punctuation: " + tokenValue_);
  tokenType_ = type;
}

}  // namespace Inkwell::Conditions
