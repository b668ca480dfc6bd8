/*
 * Tests the folding helpers with the default format options. The cases treat the fold width as 78
 * units and the new line as "\r\n". They cover LineWrap moving a trailing blank, AppendFolded
 * collapsing blanks, keeping quoted strings whole and counting UTF-16 units, and AppendTokens
 * wrapping in place of a separator. Each case sets text and lineLength together, because the
 * helpers trust the running length and do not measure the text.
 */
#include "mime/utils/StringBuilderExtensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Missive::FormatOptions;
namespace Folding = Missive::Utils::StringBuilderExtensions;

TEST(StringBuilderExtensions, LineWrapMovesATrailingBlankToTheNewLine) {
  const FormatOptions& options = FormatOptions::Default();
  std::string text = "Subject: a ";
  Folding::LineWrap(text, options);
  EXPECT_EQ(text, "Subject: a\r\n ");
  text = "Subject: a";
  Folding::LineWrap(text, options);
  EXPECT_EQ(text, "Subject: a\r\n\t");
  text.clear();
  Folding::LineWrap(text, options);
  EXPECT_EQ(text, "");
}

TEST(StringBuilderExtensions, AppendFoldedKeepsQuotedStringsWholeAndCollapsesBlanks) {
  const FormatOptions& options = FormatOptions::Default();
  std::string text = "X: ";
  int32_t lineLength = 3;
  // "X: " is 3 units. "one" (3), a space (1), the 16-unit quoted string with its quotes, a space
  // (1) and "two" (3) add 24, giving 27. The trailing blanks are not written.
  Folding::AppendFolded(text, options, false, "one   \"quoted  string\"\ttwo  ", lineLength);
  EXPECT_EQ(text, "X: one \"quoted  string\" two");
  EXPECT_EQ(lineLength, 27);

  // A word that would pass 78 units goes to the next line, with the blank before it.
  text = "X: ";
  lineLength = 3;
  const std::string word(40, 'w');
  // The first word brings the line to 43. The second word would take it to 84, past 78, so it
  // wraps. The blank becomes the folding white space, and the new line holds " " plus 40 letters,
  // which is 41 units.
  Folding::AppendFolded(text, options, false, word + " " + word, lineLength);
  EXPECT_EQ(text, "X: " + word + "\r\n " + word);
  EXPECT_EQ(lineLength, 41);

  // Lengths count UTF-16 units: 36 two-byte letters are 36 units, not 72.
  std::string letters;
  for (int i = 0; i < 36; ++i) letters += "\xC3\xA9";
  text = "X: ";
  lineLength = 3;
  // 3 + 36 + 1 + 36 = 76 stays within 78, so nothing wraps. Counting bytes would give 148 and
  // force a wrap.
  Folding::AppendFolded(text, options, false, letters + " " + letters, lineLength);
  EXPECT_EQ(text, "X: " + letters + " " + letters);
  EXPECT_EQ(lineLength, 76);
}

TEST(StringBuilderExtensions, AppendFoldedNeverWrapsBeforeTheFirstWordWhenAsked) {
  const FormatOptions& options = FormatOptions::Default();
  // 71 + 8 = 79 passes 78, so only firstWord keeps "longword" on the current line.
  std::string text(71, 'x');
  int32_t lineLength = 71;
  Folding::AppendFolded(text, options, true, "longword", lineLength);
  EXPECT_EQ(text, std::string(71, 'x') + "longword");
  text = std::string(71, 'x');
  lineLength = 71;
  Folding::AppendFolded(text, options, false, "longword", lineLength);
  EXPECT_EQ(text, std::string(71, 'x') + "\r\n\tlongword");
}

TEST(StringBuilderExtensions, AppendTokensWrapsInsteadOfWritingTheSeparator) {
  const FormatOptions& options = FormatOptions::Default();
  std::string text;
  int32_t lineLength = 0;
  Folding::AppendTokens(text, options, lineLength, {"a", " ", "b"});
  EXPECT_EQ(text, "a b");
  EXPECT_EQ(lineLength, 3);

  // 77 + "a" reaches 78 exactly, so "b" would pass the width. It starts a new line with a tab and
  // the separator is dropped, so tab plus "b" makes lineLength 2. The trailing " " and "" are not
  // written.
  text = std::string(77, 'x');
  lineLength = 77;
  Folding::AppendTokens(text, options, lineLength, {"a", " ", "b", " ", ""});
  EXPECT_EQ(text, std::string(77, 'x') + "a\r\n\tb");
  EXPECT_EQ(lineLength, 2);
}

}  // namespace
