#include "msg_reader/rtf/Lex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg_reader/rtf/Reader.h"
#include "platform/Exception.h"

namespace {

using namespace RivUroraz::Rtf;
using namespace std::string_view_literals;

// "CW b 0" (kind, word, argument when there is one), "{" and "}" for braces.
std::string Describe(const Token& token) {
  switch (token.Kind()) {
    case TokenType::GroupOpen:
      return "{";
    case TokenType::GroupClose:
      return "}";
    default:
      break;
  }
  std::string text;
  switch (token.Kind()) {
    case TokenType::ControlWord:
      text = "CW";
      break;
    case TokenType::StarredWord:
      text = "SW";
      break;
    case TokenType::ControlSymbol:
      text = "CS";
      break;
    case TokenType::TextRun:
      text = "TR";
      break;
    default:
      text = "??";
      break;
  }
  text += " " + token.Word().value_or("<none>");
  if (token.HasArgument()) text += " " + std::to_string(token.Argument());
  return text;
}

std::vector<std::string> ReadAll(std::string_view rtf) {
  Reader reader(rtf);
  std::vector<std::string> tokens;
  while (const Token* token = reader.ReadToken()) tokens.push_back(Describe(*token));
  return tokens;
}

using Tokens = std::vector<std::string>;

TEST(Lex, TokensOfInput) {
  struct Case {
    std::string_view rtf;
    Tokens tokens;
  };
  const std::vector<Case> cases{
      {"\\b0 x", {"CW b 0", "TR x"}},
      {"\\b0  x", {"CW b 0", "TR  x"}},  // only one space belongs to the keyword
      {"\\par\\pard", {"CW par", "CW pard"}},
      {"\\ul x\\uc1", {"CS ul", "TR x", "CS uc 1"}},
      {"\\u-4064?a", {"CS u -4064", "TR a"}},  // the "?" after a Unicode escape is consumed
      {"\\u8217??", {"CS u 8217", "TR ?"}},     // but only one
      {"\\u8217 ?", {"CS u 8217"}},        // the space ends the number
      {"\\'e4\\'C4 ", {"CS ' 228", "CS ' 196", "TR  "}},
      {"\\\\\\{\\}", {"TR \\", "TR {", "TR }"}},
      {"\\*\\htmltag84 <p>", {"SW htmltag 84", "TR <p>"}},
      {"a\tb\r\nc\0d"sv, {"TR abcd"}},
      {"{\\f1 x}", {"{", "CW f 1", "TR x", "}"}},
      {"\\~\\-\\_", {"CS ~", "CS -", "CS _"}},
      {"\\ab12c", {"CW ab 12", "TR c"}},
      {"\\li-20 x", {"CW li -20", "TR x"}},
      {"\\fs2147483647", {"CW fs 2147483647"}},
      {"\\αβγ1 x", {"CW αβγ 1", "TR x"}},            // letters of any script
      {"\\\xF0\x9F\x98\x80x", {"CS 😀", "TR x"}},     // above U+FFFF: no letter
      {"caf\xC3\xA9 \xFF!", {"TR café \xEF\xBF\xBD!"}},  // bad UTF-8 reads as U+FFFD
      {"\n\r\t", {}},
      {"x\\", {"TR x", "CS "}},  // a backslash at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(ReadAll(c.rtf), c.tokens);
  }
}

TEST(Lex, UnreadableNumbersAndEscapes) {
  struct Case {
    std::string_view rtf;
    bool overflow;
  };
  const std::vector<Case> cases{
      {"\\'zz", false},
      {"\\'e", false},                // the text ends inside the escape
      {"\\'", false},
      {"\\fs\xD9\xA2 x", false},      // ARABIC-INDIC DIGIT TWO: a digit, but not an ASCII one
      {"\\fs1\xD9\xA2", false},
      {"\\li- x", false},             // a minus without digits
      {"\\fs99999999999", true},
      {"\\u-2147483648?", true},      // the digits are read before the sign
      {"\\fs4294967296", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    if (c.overflow) {
      EXPECT_THROW(ReadAll(c.rtf), Platform::OverflowException);
    } else {
      EXPECT_THROW(ReadAll(c.rtf), Platform::FormatException);
    }
  }
  // Below U+0100 only ASCII digits count: SUPERSCRIPT TWO ends the keyword and starts a text run.
  EXPECT_EQ(ReadAll("\\fs\xC2\xB2"), (Tokens{"CW fs", "TR \xC2\xB2"}));
}

TEST(Lex, PeekTokenType) {
  CharacterReader characters("\r\n\\x{}\tabc");
  Lex lex(characters);
  EXPECT_EQ(lex.PeekTokenType(), TokenType::ControlWord);
  EXPECT_EQ(lex.PeekTokenType(), TokenType::ControlWord);  // nothing but white space was consumed
  EXPECT_EQ(lex.NextToken().Word(), "x");
  EXPECT_EQ(lex.PeekTokenType(), TokenType::GroupOpen);
  lex.NextToken();
  EXPECT_EQ(lex.PeekTokenType(), TokenType::GroupClose);
  lex.NextToken();
  EXPECT_EQ(lex.PeekTokenType(), TokenType::TextRun);
  EXPECT_EQ(lex.NextToken().Word(), "abc");
  EXPECT_EQ(lex.PeekTokenType(), TokenType::EndOfInput);
  EXPECT_EQ(lex.NextToken().Kind(), TokenType::EndOfInput);
  EXPECT_EQ(lex.NextToken().Kind(), TokenType::EndOfInput);
}

}  // namespace
