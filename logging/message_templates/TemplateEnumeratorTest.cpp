/*
 * Checks TemplateEnumerator in two ways. Describe renders every item of a template into one
 * compact string, which is compared against a table of expected results. A second table matches
 * each parse error's message, offset, template text and type name. Describe cuts the printed text
 * out of the template using Literal.Print and then steps over doubled braces and holes. A wrong
 * Print or Skip therefore shows up as misplaced text in the expected strings.
 */
#include "logging/message_templates/TemplateEnumerator.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using Inkwell::MessageTemplates::LiteralHole;
using Inkwell::MessageTemplates::TemplateEnumerator;
using Inkwell::MessageTemplates::TemplateParserException;

// Every item as "'<printed text>'" followed, for a hole, by "{name i<index> a<alignment>
// [f=<format>] c<capture>}"; the printed text is cut from the template the way rendering cuts it.
std::string Describe(std::string_view templateText) {
  std::string text;
  // position tracks where the next item's printed text begins in the template.
  std::size_t position = 0;
  TemplateEnumerator items(templateText);
  while (items.MoveNext()) {
    const LiteralHole& item = items.Current();
    if (!text.empty()) text += ' ';
    text += "'" + std::string(templateText.substr(position, item.Literal.Print)) + "'";
    position += item.Literal.Print;
    if (!item.HasHole()) {
      // A literal-only item ends in front of the second brace of a doubled pair, so one byte is
      // skipped; after the final text literal the extra step is never used.
      ++position;
      continue;
    }
    // Skip covers the whole hole, braces and any '@' or '$' included.
    position += item.Literal.Skip;
    const auto& hole = item.Hole;
    text += "{" + hole.Name + " i" + std::to_string(hole.Index) + " a" + std::to_string(hole.Alignment);
    if (hole.Format) text += " f=" + *hole.Format;
    // In the expectations the capture codes read 1 for a plain hole, 2 for '@' and 3 for '$'.
    text += " c" + std::to_string(static_cast<int>(hole.CaptureType)) + "}";
  }
  return text;
}

struct ParseCase {
  const char* templateText;
  const char* items;
};

TEST(TemplateEnumerator, ParsesLiteralsAndHoles) {
  // Expected strings show i-1 for named holes and names exactly as parsed, blanks and dropped
  // zeros included; f= appears only when a ':' was present, so "{a:}" shows an empty format.
  const ParseCase cases[] = {
      {"", ""},
      {"plain text", "'plain text'"},
      {"{{literal}}", "'{' 'literal}'"},
      {"a}}b{{", "'a}' 'b{'"},
      {"Hello {name}!", "'Hello '{name i-1 a0 c1} '!'"},
      {"{0} and {1}", "''{0 i0 a0 c1} ' and '{1 i1 a0 c1}"},
      {"{@order} {$order}", "''{order i-1 a0 c2} ' '{order i-1 a0 c3}"},
      {"{count,-5:D3}|{count,5}", "''{count i-1 a-5 f=D3 c1} '|'{count i-1 a5 c1}"},
      {"{a , -12 :x}", "''{a  i-1 a-12 f=x c1}"},
      {"{0 ,5}", "''{0  i0 a5 c1}"},          // blanks after the digits stay in the name
      {"{007}", "''{7 i7 a0 c1}"},
      {"{0a}", "''{0a i-1 a0 c1}"},           // digits then letters: a named hole
      {"{ a }", "''{ a  i-1 a0 c1}"},
      {"{}", "''{ i-1 a0 c1}"},
      {"{date:yyyy-MM-dd}", "''{date i-1 a0 f=yyyy-MM-dd c1}"},
      {"{a:x}}y}", "''{a i-1 a0 f=x}y c1}"},     // "}}" in a format is one brace
      {"{a:{{x}}}", "''{a i-1 a0 f={x} c1}"},
      {"{a:}", "''{a i-1 a0 f= c1}"},
      {"{h\xC3\xA9}\xF0\x9F\x98\x80", "''{h\xC3\xA9 i-1 a0 c1} '\xF0\x9F\x98\x80'"},
  };
  for (const ParseCase& c : cases) {
    // The template text names each failing case in the test output.
    SCOPED_TRACE(c.templateText);
    EXPECT_EQ(Describe(c.templateText), c.items);
  }
}

struct ErrorCase {
  const char* templateText;
  const char* message;
  std::size_t index;
};

TEST(TemplateEnumerator, RaisesParserErrorsWithTheirPosition) {
  // Offsets: "{123456789012}" stops after twelve digits at 13; "{99999999999}" stops on the '}' at
  // 12 because its value passes 2147483647; "{a,2000000000}" fits 32 bits but reaches the
  // alignment limit and is reported at the number's start, 3.
  const ErrorCase cases[] = {
      {"a } b", "Unexpected '}}' ", 2},
      {"abc}", "Unexpected '}}' ", 3},
      {"abc{", "Unexpected end of template.", 4},
      {"{@", "Unexpected end of template.", 2},
      {"{12", "Unexpected end of template.", 3},
      {"{a,5", "Unexpected end of template.", 4},
      {"{a:x{", "Unexpected end of template.", 5},
      {"{name", "Reached end of template while expecting one of '}', ':', ','.", 5},
      {"{a:xyz", "Reached end of template while expecting one of '{', '}'.", 6},
      {"{a:x}}", "Reached end of template while expecting one of '{', '}'.", 6},
      {"{a,5x}", "Expected ':' or '}' but found 'x' instead.", 4},
      {"{a,5 \xC3\xA9}", "Expected ':' or '}' but found '\xC3\xA9' instead.", 5},
      {"{a:x{y}", "Expected '{' but found 'y' instead in format.", 5},
      {"{a,x}", "An integer is expected", 3},
      {"{a,-}", "An integer is expected", 4},
      {"{123456789012}", "An integer is expected", 13},
      // Values outside 32 bits, and alignments beyond what composite formatting pads to.
      {"{99999999999}", "An integer is expected", 12},
      {"{a,2000000000}", "An integer is expected", 3},
      {"{a,-1000000}", "An integer is expected", 3},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.templateText);
    try {
      Describe(c.templateText);
      // Reached only when Describe returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const TemplateParserException& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Index(), c.index);
      EXPECT_EQ(e.Template(), c.templateText);
      // The type name is part of the exception's contract, so it is checked along with message and
      // offset.
      EXPECT_EQ(e.TypeName(), "Inkwell.MessageTemplates.TemplateParserException");
    }
  }
}

TEST(TemplateEnumerator, AcceptsTheWidestAlignment) {
  // -999999 is one under kAlignmentLimit in magnitude and 2147483647 is the largest 32-bit value,
  // so both parse.
  EXPECT_EQ(Describe("{a,-999999}"), "''{a i-1 a-999999 c1}");
  EXPECT_EQ(Describe("{2147483647}"), "''{2147483647 i2147483647 a0 c1}");
}

}  // namespace
