#include "logging/layouts/JsonEscaping.h"

#include <gtest/gtest.h>

#include <string>

namespace Inkwell::Layouts {
namespace {

struct EscapeRow {
  std::string text;
  bool escapeUnicode;
  std::string expected;
};

TEST(JsonEscaping, EscapesAsJsonStringContent) {
  // Rows with a NUL byte are built with explicit lengths, because a plain literal would end the
  // string at the NUL.
  const EscapeRow rows[] = {
      {"plain text/with slash", false, "plain text/with slash"},
      {"say \"hi\"", false, "say \\\"hi\\\""},
      {"back\\slash", false, "back\\\\slash"},
      {"\b\t\n\f\r", false, "\\b\\t\\n\\f\\r"},
      {std::string("\x01\x1f", 2), false, "\\u0001\\u001f"},
      {std::string("nul\0end", 7), false, "nul\\u0000end"},
      {"\x7f", true, "\x7f"},
      {"caf\xC3\xA9", false, "caf\xC3\xA9"},
      {"caf\xC3\xA9", true, "caf\\u00e9"},
      {"\xE2\x80\xA8", true, "\\u2028"},
      {"\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98\x80", true, "\\ud83d\\ude00"},
      // Ill-formed UTF-8: one U+FFFD per maximal subpart, so the output is valid UTF-8.
      {"a\xC3", false, "a\xEF\xBF\xBD"},
      {"a\xED\xA0\x80z", false, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"a\xFF\"", true, "a\\ufffd\\\""},
  };
  for (const EscapeRow& row : rows) {
    // The leading "[" shows that the text already in the builder is kept, and that output is
    // appended after it.
    std::string builder = "[";
    AppendStringEscape(builder, row.text, row.escapeUnicode);
    EXPECT_EQ(builder, "[" + row.expected) << row.text;

    // The prefix holds quotes at bytes 0 to 5, and escaping starts at 6. An unescaped prefix in
    // the result shows that only the tail is touched.
    std::string inPlace = "\"keep\"" + row.text;
    PerformJsonEscapeWhenNeeded(inPlace, 6, row.escapeUnicode);
    EXPECT_EQ(inPlace, "\"keep\"" + row.expected) << row.text;
  }
}

TEST(JsonEscaping, RequiresEscapeFollowsTheFlag) {
  EXPECT_TRUE(RequiresJsonEscape(U'\x1f', false));
  EXPECT_TRUE(RequiresJsonEscape(U'"', false));
  EXPECT_TRUE(RequiresJsonEscape(U'\\', false));
  EXPECT_FALSE(RequiresJsonEscape(U'/', true));
  // 0x7F is 127, and only characters above 127 are escaped by the flag.
  EXPECT_FALSE(RequiresJsonEscape(U'\x7f', true));
  // A non-ASCII letter needs escaping only when escapeUnicode is set.
  EXPECT_FALSE(RequiresJsonEscape(U'\u00e9', false));
  EXPECT_TRUE(RequiresJsonEscape(U'\u00e9', true));
}

}  // namespace
}  // namespace Inkwell::Layouts
