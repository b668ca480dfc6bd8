/*
 * Tests Parameter: refusal of bad names and methods, the Changed event, and the choice between a
 * bare token, a quoted string, RFC 2231 percent-encoded values and sections, and RFC 2047 encoded
 * words. Most tests encode through Encode at a given starting column, split the result on CRLF
 * with Lines to check each folded line, and feed it to ParseBack. That way each case checks both
 * the exact text and that ParameterList recovers the same value, charset and method.
 */
#include "mime/Parameter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/ParameterList.h"
#include "mime/ParserOptions.h"
#include "platform/Text.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::FormatOptions;
using Missive::Parameter;
using Missive::ParameterEncodingMethod;
using Missive::ParameterList;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

// column is how far the current header line already reaches when "; name=..." is appended; 31 in
// later tests is the length of "Content-Disposition: attachment".
std::string Encode(const Parameter& parameter, int32_t column = 0,
                   const FormatOptions& options = FormatOptions::Default()) {
  std::string text;
  parameter.Encode(options, text, column, Platform::Encoding::UTF8());
  return text;
}

// Always returns at least one element: text without CRLF gives a single line, and a trailing CRLF
// gives a final empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Parses "; name=..." back with the list parser.
std::shared_ptr<ParameterList> ParseBack(const std::string& encoded) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
  // Every Encode result starts with ';', either as "; " or as ";\r\n\t" when folded, so parsing
  // begins just after it.
  int32_t index = 1;  // after the leading ';'
  std::shared_ptr<ParameterList> list;
  // EXPECT rather than ASSERT, so a failed parse still returns the list pointer and the callers'
  // ASSERT_TRUE(list) stops the test.
  EXPECT_TRUE(ParameterList::TryParse(*Missive::ParserOptions::Default(), bytes, index,
                                      static_cast<int32_t>(bytes.size()), false, list))
      << encoded;
  return list;
}

std::string Repeat(std::string_view text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(Parameter, RefusesBadNamesAndMethods) {
  const ExpectedError empty{"System.ArgumentException",
                            WithParameter("Parameter names are not allowed to be empty.", "name")};
  const ExpectedError illegal{"System.ArgumentException", WithParameter("Illegal characters in parameter name.", "name")};
  EXPECT_TRUE(Raises(empty, [] { Parameter("", "v"); }));
  // Space, '*', '=', ';', a quote and a non-ASCII letter are each refused in a name.
  for (const char* name : {"a b", "na*me", "x=y", "caf\xC3\xA9", "semi;colon", "quote\""}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Raises(illegal, [&] { Parameter(name, "v"); }));
  }
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "encoding")},
                     [] { Parameter(nullptr, "name", "v"); }));

  Parameter parameter("name", "v");
  // 3 is outside the enum values, so the setter refuses it.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      WithParameter("Specified argument was out of the range of valid values.", "value")},
                     [&] { parameter.SetEncodingMethod(static_cast<ParameterEncodingMethod>(3)); }));
}

// Setting the current value, the current method, or the same charset a second time raises nothing.
// Only w, Rfc2047 and the first Latin1 change count, hence 3.
TEST(Parameter, RaisesChangedOnlyForRealChanges) {
  Parameter parameter("name", "v");
  int changes = 0;
  Platform::ScopedEventConnection connection = parameter.Changed().Add([&] { ++changes; });
  parameter.SetValue("v");
  parameter.SetEncodingMethod(ParameterEncodingMethod::Default);
  EXPECT_EQ(changes, 0);
  parameter.SetValue("w");
  parameter.SetEncodingMethod(ParameterEncodingMethod::Rfc2047);
  parameter.SetValueCharset(Platform::Encoding::Latin1());
  parameter.SetValueCharset(Platform::Encoding::Latin1());
  EXPECT_EQ(changes, 3);
}

TEST(Parameter, ChoosesTheEncodingMethod) {
  FormatOptions international = FormatOptions::Default().Clone();
  international.SetInternational(true);
  struct Case {
    const char* value;
    bool international;
    const char* expected;
  };
  // A token goes bare; a space forces quotes; a quote and a backslash are escaped inside quotes;
  // an empty value is quoted. Non-ASCII text that fits Latin-1 gets iso-8859-1 percent form,
  // otherwise utf-8. With International set, raw UTF-8 goes inside quotes.
  const Case cases[] = {
      {"report.pdf", false, "; filename=report.pdf"},
      {"my report.pdf", false, "; filename=\"my report.pdf\""},
      {"a\"b\\c", false, "; filename=\"a\\\"b\\\\c\""},
      {"", false, "; filename=\"\""},
      {"Gr\xC3\xBC\xC3\x9F" "e.txt", false, "; filename*=iso-8859-1''Gr%FC%DFe.txt"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", false, "; filename*=utf-8''%E6%97%A5%E6%9C%AC.txt"},
      {"tab\there", false, "; filename*=iso-8859-1''tab%09here"},  // a control character is not ASCII text
      {"Gr\xC3\xBC\xC3\x9F" "e.txt", true, "; filename=\"Gr\xC3\xBC\xC3\x9F" "e.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Parameter parameter("filename", c.value);
    EXPECT_EQ(Encode(parameter, 0, c.international ? international : FormatOptions::Default()), c.expected);
  }
}

TEST(Parameter, EmptyValueIsQuotedEvenWhenTheNameFillsTheLine) {
  const std::string name(100, 'n');
  Parameter parameter(name, "");
  const std::string encoded = Encode(parameter, 20);
  // Even a name too long for any line is folded before, and an empty value is still written as "".
  EXPECT_EQ(encoded, ";\r\n\t" + name + "=\"\"");
  auto list = ParseBack(encoded);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[name], "");
}

TEST(Parameter, FoldsBeforeAParameterThatDoesNotFit) {
  Parameter token("name", "report.pdf");
  // column + name + value + 3 must stay below the fold width.
  EXPECT_EQ(Encode(token, 60), "; name=report.pdf");
  EXPECT_EQ(Encode(token, 61), ";\r\n\tname=report.pdf");

  // name*=iso-8859-1''caf%E9 is 24 characters; after the ';' column + 24 + 1 must stay below it.
  Parameter latin("name", "caf\xC3\xA9");
  // 51 and 52 are the last column that keeps the parameter on the line and the first that folds
  // it.
  EXPECT_EQ(Encode(latin, 51), "; name*=iso-8859-1''caf%E9");
  EXPECT_EQ(Encode(latin, 52), ";\r\n\tname*=iso-8859-1''caf%E9");
}

TEST(Parameter, LongAsciiValueWithSpacesGoesIntoPlainSections) {
  // 9 × 14 characters plus 9 gives 135, too long for one line, so the value must be split into
  // numbered sections.
  const std::string value = Repeat("holiday photo ", 9) + "final.jpg";  // 135 characters
  Parameter parameter("filename", value);
  const std::string encoded = Encode(parameter, 31);
  const std::vector<std::string> lines = Lines(encoded);
  ASSERT_GT(lines.size(), 2u);
  // At column 31 the first section does not fit, so the output folds right after the ';'.
  EXPECT_EQ(lines[0], ";");
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // Plain or quoted sections: no '*' sign and no charset prefix. The budget counts the
    // characters of a section before quoting, so a quoted line may pass 78 by its two quotes.
    const std::string prefix = "\tfilename*" + std::to_string(i - 1) + "=";
    EXPECT_EQ(lines[i].rfind(prefix, 0), 0u);
    EXPECT_LE(lines[i].size(), 80u);
    EXPECT_EQ(lines[i].find("''"), std::string::npos);
  }
  auto list = ParseBack(encoded);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)["filename"], value);
}

TEST(Parameter, CjkNameIsWrittenInEncodedSectionsOfAtMost78Characters) {
  const std::string cjk = Repeat("\xE8\xB3\x87\xE6\x96\x99", 30);  // 60 characters
  Parameter parameter("filename", cjk);
  const std::string encoded = Encode(parameter, 31);  // after "Content-Disposition: attachment"
  const std::vector<std::string> lines = Lines(encoded);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], ";");
  // Only the first section carries the utf-8'' charset prefix; each later one is just percent
  // text.
  EXPECT_EQ(lines[1].rfind("\tfilename*0*=utf-8''%E8%B3%87", 0), 0u) << lines[1];
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(lines[i].rfind("\tfilename*" + std::to_string(i - 1) + "*=", 0), 0u);
    EXPECT_LE(lines[i].size(), 78u);
    // Every line but the last ends with the ';' that separates it from the next section.
    EXPECT_EQ(lines[i].back() == ';', i + 1 < lines.size());
  }
  auto list = ParseBack(encoded);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)["filename"], cjk);
  EXPECT_EQ((*list)[0]->EncodingMethod(), ParameterEncodingMethod::Rfc2231);
  // 65001 is the code page that identifies UTF-8 here.
  EXPECT_EQ((*list)[0]->ValueCharset()->CodePage(), 65001);
}

TEST(Parameter, SectionsNeverSplitASurrogatePair) {
  // Every offset of the emoji against the section edges: a split pair would come back as U+FFFD.
  for (int lead = 0; lead < 24; ++lead) {
    const std::string value = std::string(static_cast<size_t>(lead), 'a') + Repeat("\xF0\x9F\x98\x80", 30);
    SCOPED_TRACE(lead);
    Parameter parameter("filename", value);
    auto list = ParseBack(Encode(parameter, 31));
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)["filename"], value);
  }
}

TEST(Parameter, Rfc2047InsideQuotesKeepsTheCharset) {
  // The constructor taking a charset fixes windows-1252 as the value's charset, and the encoded
  // word must name it.
  Parameter parameter(Platform::Encoding::GetEncoding(1252), "filename", "caf\xC3\xA9 \xE2\x82\xAC.txt");
  parameter.SetEncodingMethod(ParameterEncodingMethod::Rfc2047);
  const std::string encoded = Encode(parameter, 31);
  EXPECT_EQ(encoded.rfind("; filename=\"=?windows-1252?", 0), 0u) << encoded;
  // The whole value stays inside one quoted string that ends with an encoded word.
  EXPECT_EQ(encoded.substr(encoded.size() - 3), "?=\"");
  auto list = ParseBack(encoded);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)["filename"], parameter.Value());
  EXPECT_EQ((*list)[0]->EncodingMethod(), ParameterEncodingMethod::Rfc2047);
  EXPECT_EQ((*list)[0]->ValueCharset()->CodePage(), 1252);
}

TEST(Parameter, LongRfc2047ValueFoldsBetweenEncodedWords) {
  // 12 repeats of a multibyte word and a space, forcing several encoded words.
  const std::string value = Repeat("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ", 12);
  Parameter parameter("name", value);
  parameter.SetEncodingMethod(ParameterEncodingMethod::Rfc2047);
  const std::string encoded = Encode(parameter, 24);
  // No line may exceed 78, so the encoded words are split across folded lines and must join back
  // to the same value.
  for (const std::string& line : Lines(encoded)) EXPECT_LE(line.size(), 78u) << line;
  auto list = ParseBack(encoded);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)["name"], value);
}

}  // namespace
