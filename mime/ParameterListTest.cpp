/*
 * Tests ParameterList's case-insensitive name uniqueness, its change notices, enumerator
 * invalidation and plain output, then TryParse on RFC 2231 sections, encoded words, loose versus
 * Rigorous conformance and syntax errors. Two helpers run TryParse over a whole string from offset
 * 0. Parse parses without throwing and returns null on failure. ParseError parses with
 * throwOnError and returns the ParseException message.
 */
#include "mime/ParameterList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::Parameter;
using Missive::ParameterEncodingMethod;
using Missive::ParameterList;
using Missive::ParserOptions;
using Missive::RfcComplianceMode;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

// Views the string's bytes as the unsigned span TryParse takes; the span is only valid while the
// text's storage lives.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The strict setting goes on a clone, so the default options are left unchanged. A failed parse
// must also leave the list null, as TryParse promises.
std::shared_ptr<ParameterList> Parse(std::string_view text, bool strict = false) {
  auto options = ParserOptions::Default()->Clone();
  if (strict) options->SetParameterConformance(RfcComplianceMode::Rigorous);
  int32_t index = 0;
  std::shared_ptr<ParameterList> list;
  if (!ParameterList::TryParse(*options, Bytes(text), index, static_cast<int32_t>(text.size()), false, list)) {
    EXPECT_EQ(list, nullptr);
    return nullptr;
  }
  return list;
}

// The result of TryParse is ignored: "<no error>" means nothing was thrown, even if the parse
// returned false.
std::string ParseError(std::string_view text, bool strict = false) {
  auto options = ParserOptions::Default()->Clone();
  if (strict) options->SetParameterConformance(RfcComplianceMode::Rigorous);
  int32_t index = 0;
  std::shared_ptr<ParameterList> list;
  try {
    (void)ParameterList::TryParse(*options, Bytes(text), index, static_cast<int32_t>(text.size()), true, list);
  } catch (const Missive::ParseException& e) {
    return e.Message();
  }
  return "<no error>";
}

// ---- The list -------------------------------------------------------------------------------

TEST(ParameterList, NamesAreUniqueIgnoringCase) {
  ParameterList list;
  list.Add(std::make_shared<Parameter>("Name", "a"));
  const ExpectedError duplicate{"System.ArgumentException",
                                WithParameter("A parameter of that name already exists.", "param")};
  // Add and Insert both name "param" in the duplicate error; Set by index below names "value".
  EXPECT_TRUE(Raises(duplicate, [&] { list.Add(std::make_shared<Parameter>("NAME", "b")); }));
  EXPECT_TRUE(Raises(duplicate, [&] { list.Insert(0, std::make_shared<Parameter>("name", "b")); }));
  list.Add(std::make_shared<Parameter>("other", "c"));
  // "nAmE" differs from the old name "other" at index 1 and matches "Name" at index 0, so it is
  // refused.
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("A parameter of that name already exists.", "value")},
                     [&] { list.Set(1, std::make_shared<Parameter>("nAmE", "d")); }));
  // Count is one past the last valid index.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      WithParameter("Specified argument was out of the range of valid values.", "index")},
                     [&] { list.RemoveAt(list.Count()); }));
  EXPECT_EQ(list["NAME"], "a");
  EXPECT_EQ(list["missing"], std::nullopt);

  // Same name in another case replaces the entry; the old object is no longer looked up.
  list.Set(0, std::make_shared<Parameter>("NAME", "e"));
  EXPECT_EQ(list["name"], "e");
  EXPECT_EQ(list.Count(), 2);
  // Finds "other" ignoring case and changes its value in place, so it stays at index 1.
  list.Set("Other", "f");
  EXPECT_EQ(list[1]->Value(), "f");
  EXPECT_TRUE(list.Remove("OTHER"));
  EXPECT_FALSE(list.Remove("other"));
  EXPECT_EQ(list.Count(), 1);
}

TEST(ParameterList, NotifiesForItselfAndItsParametersOnly) {
  ParameterList list;
  int changes = 0;
  int boundaries = 0;
  Platform::ScopedEventConnection c1 = list.Changed().Add([&] { ++changes; });
  Platform::ScopedEventConnection c2 = list.BoundaryChanged().Add([&] { ++boundaries; });

  auto boundary = std::make_shared<Parameter>("Boundary", "x");
  auto charset = std::make_shared<Parameter>("charset", "utf-8");
  list.Add(boundary);
  list.Add(charset);
  // Each Add raises Changed once; only the "Boundary" add also raises BoundaryChanged.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(boundaries, 1);

  boundary->SetValue("y");
  charset->SetValue("us-ascii");
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(boundaries, 2);

  // Removing a boundary parameter counts as a boundary change, so boundaries becomes 3 and changes
  // becomes 5.
  list.Remove(boundary);
  EXPECT_EQ(boundaries, 3);
  boundary->SetValue("z");  // no longer held: no notice
  EXPECT_EQ(changes, 5);

  auto replacement = std::make_shared<Parameter>("format", "flowed");
  // Index 0 now holds charset; replacing it with a non-boundary parameter raises one Changed (6)
  // and unsubscribes from charset.
  list.Set(0, replacement);
  charset->SetValue("latin1");  // replaced: no notice
  EXPECT_EQ(changes, 6);
  // Clear raises a single Changed even though it removes a parameter.
  list.Clear();
  EXPECT_EQ(changes, 7);
  EXPECT_EQ(boundaries, 3);
  replacement->SetValue("fixed");
  EXPECT_EQ(changes, 7);
}

TEST(ParameterList, ChangingTheListWhileEnumeratingRaises) {
  ParameterList list;
  list.Set("a", "1");
  list.Set("b", "2");
  const ExpectedError modified{"System.InvalidOperationException",
                               "Collection was modified; enumeration operation may not execute."};
  // Adding "c" bumps the list's version, so the enumerator's next step raises.
  EXPECT_TRUE(Raises(modified, [&] {
    for (const auto& parameter : list) {
      if (parameter->ParamName() == "a") list.Set("c", "3");
    }
  }));
  // Changing a value is not a change of the list.
  for (const auto& parameter : list) parameter->SetValue(parameter->Value() + "!");
  EXPECT_EQ(list["a"], "1!");
}

TEST(ParameterList, WritesThePlainForm) {
  ParameterList list;
  list.Set("charset", "utf-8");
  list.Set("name", "a \"b\"");
  EXPECT_EQ(list.ToString(), "; charset=\"utf-8\"; name=\"a \\\"b\\\"\"");
}

// ---- Parsing --------------------------------------------------------------------------------

TEST(ParameterListParse, JoinsSectionsInNumberOrderAcrossASplitCharacter) {
  // U+65E5 U+672C: E6 97 A5 | E6 9C AC, split inside the first character.
  auto list = Parse("filename*1*=%A5%E6%9C%AC.txt; filename*0*=utf-8''%E6%97");
  // Section 0 is joined before section 1, so the split bytes E6 97 and A5 are decoded together as
  // one character.
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ((*list)[0]->Value(), "\xE6\x97\xA5\xE6\x9C\xAC.txt");
  EXPECT_EQ((*list)[0]->EncodingMethod(), ParameterEncodingMethod::Rfc2231);
  EXPECT_EQ((*list)[0]->ValueCharset()->CodePage(), 65001);
}

TEST(ParameterListParse, MixesPlainAndEncodedSections) {
  // The %-encoded section has no charset and is read as Latin-1, so E9 becomes C3 A9. Section
  // number 2147483647 is the largest int32 and is accepted; 2147483648 fails the whole parse.
  auto list = Parse("title*0=\"Caf\"; title*1*=%E9; title*2=\" au lait\"; x*2147483647=end; x*0=start-");
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)["title"], "Caf\xC3\xA9 au lait");
  EXPECT_EQ((*list)["x"], "start-end");
  EXPECT_EQ(Parse("x*2147483648=a"), nullptr);
}

TEST(ParameterListParse, AnEncodedValueReplacesThePlainOne) {
  // The later plain "filename" does not override the encoded value, and no second entry is added.
  auto list = Parse("filename=plain.txt; filename*=utf-8''%C3%BC.txt; filename=later.txt");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ((*list)["filename"], "\xC3\xBC.txt");
  EXPECT_EQ((*list)[0]->EncodingMethod(), ParameterEncodingMethod::Rfc2231);
}

TEST(ParameterListParse, DecodesEncodedValuesWithoutOrWithUnknownCharsetAsLatin1) {
  // The three cases are no charset, an unknown charset, and a quoted encoded value; each is
  // decoded as Latin-1.
  for (const char* text : {"name*=caf%E9", "name*=x-unknown-charset''caf%E9", "name*=\"caf%E9\""}) {
    SCOPED_TRACE(text);
    auto list = Parse(text);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)["name"], "caf\xC3\xA9");
  }
}

TEST(ParameterListParse, MissingSemicolonIsForgivenOnlyWhenLoose) {
  // Offset 6 is the 'b' that follows `a="1"` and a space.
  auto loose = Parse("a=\"1\" b=2");
  ASSERT_TRUE(loose);
  EXPECT_EQ((*loose)["a"], "1");
  EXPECT_EQ((*loose)["b"], "2");
  EXPECT_EQ(Parse("a=\"1\" b=2", true), nullptr);
  EXPECT_EQ(ParseError("a=\"1\" b=2", true), "Invalid parameter list token at offset 6");
}

TEST(ParameterListParse, LooseValuesContinueAcrossLines) {
  // The loose value runs to the ';'. Trailing blanks and the CRLF are dropped, leaving the two
  // spaces before the break plus the folded space.
  auto list = Parse("name=holiday  \r\n photo.jpg  ; size=12\r\n");
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)["name"], "holiday   photo.jpg");
  EXPECT_EQ((*list)["size"], "12");
  // Strict mode reads a token.
  auto strict = Parse("name=holiday\r\n ; size=12", true);
  ASSERT_TRUE(strict);
  EXPECT_EQ((*strict)["name"], "holiday");
}

TEST(ParameterListParse, EncodedWordsKeepTheirCharset) {
  // In windows-1252, E9 is é, '_' is a space and 80 is the euro sign; each is re-encoded as UTF-8.
  auto list = Parse("filename=\"=?windows-1252?q?caf=E9_=80.txt?=\"; plain=\"=?utf-8?q?caf=C3=A9?=\"");
  ASSERT_TRUE(list);
  const auto& filename = (*list)[0];
  EXPECT_EQ(filename->Value(), "caf\xC3\xA9 \xE2\x82\xAC.txt");
  EXPECT_EQ(filename->EncodingMethod(), ParameterEncodingMethod::Rfc2047);
  EXPECT_EQ(filename->ValueCharset()->CodePage(), 1252);
  const auto& plain = (*list)[1];
  EXPECT_EQ(plain->Value(), "caf\xC3\xA9");
  // The utf-8 encoded word is decoded, but the parameter records the Default method and no
  // charset.
  EXPECT_EQ(plain->EncodingMethod(), ParameterEncodingMethod::Default);
  EXPECT_EQ(plain->ValueCharset(), nullptr);

  std::string text;
  // The windows-1252 charset remembered from parsing is written back, even though UTF-8 is passed.
  int32_t column = 31;
  filename->Encode(Missive::FormatOptions::Default(), text, column, Platform::Encoding::UTF8());
  EXPECT_NE(text.find("=?windows-1252?"), std::string::npos) << text;
}

TEST(ParameterListParse, ReportsSyntaxErrors) {
  // Offsets point where each parameter, or the unclosed comment in the value, begins.
  EXPECT_EQ(ParseError("=x"), "Invalid parameter name token at offset 0");
  EXPECT_EQ(ParseError("a=1; name"), "Incomplete parameter at offset 5");
  EXPECT_EQ(ParseError("a=1; name*0 x"), "Incomplete parameter at offset 5");
  EXPECT_EQ(ParseError("a=(unclosed"), "Incomplete comment token at offset 2");
  // A name with no '=' fails the same way without throwOnError.
  EXPECT_EQ(Parse("name"), nullptr);
  // Empty parameters between semicolons are allowed.
  auto list = Parse(";; a=1 ;; ; b=2;");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count(), 2);
}

}  // namespace
