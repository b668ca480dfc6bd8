/*
 * Checks XmlHelper's escaping, character removal, value conversion, element names and CDATA
 * wrapping against tables of inputs and expected outputs. Most tests run the returning form and
 * the builder form on the same case, so the two must agree. Builder cases put a prefix before
 * `start` that must come through unchanged. Several cases also check, through IsCopy or by
 * comparing data pointers, whether a result is the input itself or a copy.
 */
#include "logging/internal/XmlHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Decimal.h"
#include "platform/CultureInfo.h"
#include "platform/TimeSpan.h"
#include "platform/Value.h"
#include "testing/ScopedTimeZone.h"

namespace {

using Inkwell::Internal::XmlHelper;
using Platform::Value;

// Each case runs through both overloads; the builder form must append after the "x" already in
// target, not replace it.
TEST(XmlHelper, EscapesWithAndWithoutLineBreaks) {
  struct Case {
    std::string_view text;
    bool newlines;
    std::string_view expected;
  };
  // Line breaks stay literal unless the flag is set, and the empty text stays empty in both forms.
  const Case cases[] = {
      {"a<b>&'\"c", false, "a&lt;b&gt;&amp;&apos;&quot;c"},
      {"line\nbreak\r", false, "line\nbreak\r"},
      {"line\nbreak\r", true, "line&#10;break&#13;"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlHelper::EscapeXmlString(c.text, c.newlines).View(), c.expected);
    std::string target = "x";
    XmlHelper::EscapeXmlString(c.text, c.newlines, target);
    EXPECT_EQ(target, "x" + std::string(c.expected));
  }
}

TEST(XmlHelper, ShortTextWithoutEscapesComesBackUncopied) {
  const std::string text = "plain text\n";
  const auto result = XmlHelper::EscapeXmlString(text, false);
  // The text has no character to escape when newlines are not encoded, so the result is the input
  // itself, as the shared data pointer shows.
  EXPECT_FALSE(result.IsCopy());
  EXPECT_EQ(result.View().data(), text.data());
  // With the flag, the trailing line feed needs escaping, so the same text is now copied.
  EXPECT_TRUE(XmlHelper::EscapeXmlString(text, true).IsCopy());
  // One byte over MaxInPlaceEscapeLength is copied even though nothing changes, and the copy still
  // equals the input.
  const std::string longText(XmlHelper::MaxInPlaceEscapeLength + 1, 'a');
  EXPECT_TRUE(XmlHelper::EscapeXmlString(longText, false).IsCopy());
  EXPECT_EQ(XmlHelper::EscapeXmlString(longText, false).View(), longText);
}

TEST(XmlHelper, BuilderFormsWorkOnTheTailOnly) {
  // "<kept>" fills bytes 0..5, so start 6 begins at "a"; start 9 covers only the line feed, which
  // counts only when newlines are encoded.
  std::string builder = "<kept>a&b\n";
  EXPECT_TRUE(XmlHelper::RequiresXmlEscape(builder, 6, false));
  EXPECT_FALSE(XmlHelper::RequiresXmlEscape(builder, 9, false));
  EXPECT_TRUE(XmlHelper::RequiresXmlEscape(builder, 9, true));
  // The '<' and '>' before byte 6 stay as they are, while the '&' and the line feed in the tail
  // are rewritten.
  XmlHelper::PerformXmlEscapeWhenNeeded(builder, 6, true);
  EXPECT_EQ(builder, "<kept>a&amp;b&#10;");
  // A start equal to the size leaves an empty tail, so nothing changes.
  XmlHelper::PerformXmlEscapeWhenNeeded(builder, builder.size(), true);
  EXPECT_EQ(builder, "<kept>a&amp;b&#10;");
}

TEST(XmlHelper, RemovesCharactersXmlDoesNotAllow) {
  struct Case {
    std::string_view text;
    std::string_view expected;
    bool copied;
  };
  // `copied` says whether the returning form must make a copy; it is false only where every
  // character is kept.
  const Case cases[] = {
      {"smile \xF0\x9F\x98\x80", "smile \xF0\x9F\x98\x80", false},  // an emoji is allowed
      {"a\x01" "b\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80", true},       // U+0001 is not
      {"a\xED\xB0\x80z", "az", true},                                  // an encoded low surrogate: three bad bytes
      {"tab\tcr\rlf\n", "tab\tcr\rlf\n", false},
      {"\xEF\xBF\xBE\xEF\xBF\xBD", "\xEF\xBF\xBD", true},              // U+FFFE goes, U+FFFD stays
      {"cut \xE2\x82", "cut ", true},                                  // a truncated sequence
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = XmlHelper::RemoveInvalidXmlChars(c.text);
    EXPECT_EQ(result.View(), c.expected);
    EXPECT_EQ(result.IsCopy(), c.copied);
    // The prefix is six bytes long and starts with U+0001, which XML does not allow; because it
    // lies before start 6, it must survive, so removal touches only the tail.
    std::string builder = "\x01head:";
    builder.append(c.text);
    XmlHelper::RemoveInvalidXmlIfNeeded(builder, 6);
    EXPECT_EQ(builder, "\x01head:" + std::string(c.expected));
  }
}

TEST(XmlHelper, ConvertsValuesToInvariantXmlText) {
  // In this zone local time in January is one hour ahead of UTC, as the Local case shows: 11:20
  // becomes 10:20Z.
  TestSupport::ScopedTimeZone zone("CET-1");
  struct Case {
    Value value;
    std::string_view expected;
  };
  // Decimal(2) gets ".0" from EnsureDecimalPlace, while "2.50" already has a '.' and keeps its
  // trailing zero. A 500 ms fraction shows as ".5", and a whole second drops the fraction.
  // TimeSpan has no overload of its own, so it goes through the invariant path.
  const Case cases[] = {
      {Value(), "null"},
      {Value(true), "true"},
      {Value(U'\u00E9'), "\u00E9"},
      {Value(int8_t{-5}), "-5"},
      {Value(uint64_t{18446744073709551615ull}), "18446744073709551615"},
      {Value(1.0), "1.0"},
      {Value(1.5e20), "1.5E+20"},
      {Value(0.25f), "0.25"},
      {Value(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {Value(-std::numeric_limits<float>::infinity()), "-Infinity"},
      {Value(Platform::Decimal(2)), "2.0"},
      {Value(Platform::Decimal::Parse("2.50", Platform::CultureInfo::InvariantCulture())), "2.50"},
      {Value(Platform::DateTime(2024, 6, 14, 10, 20, 30, 500, Platform::DateTimeKind::Utc)),
       "2024-06-14T10:20:30.5Z"},
      {Value(Platform::DateTime(2024, 6, 14, 10, 20, 30, Platform::DateTimeKind::Unspecified)),
       "2024-06-14T10:20:30Z"},
      {Value(Platform::DateTime(2024, 1, 14, 11, 20, 30, Platform::DateTimeKind::Local)), "2024-01-14T10:20:30Z"},
      {Value(Platform::TimeSpan::FromSeconds(90)), "00:01:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(XmlHelper::XmlConvertToString(c.value, false), c.expected);
  }
}

TEST(XmlHelper, CleansTextOnlyWhenAsked) {
  // The text holds U+0001; the one-argument form leaves it in place, the same as clean=false.
  const Value text(std::string("a\x01z"));
  EXPECT_EQ(XmlHelper::XmlConvertToString(text), "a\x01z");
  EXPECT_EQ(XmlHelper::XmlConvertToString(text, false), "a\x01z");
  EXPECT_EQ(XmlHelper::XmlConvertToString(text, true), "az");
  // A single disallowed character, once cleaned, leaves an empty string.
  EXPECT_EQ(XmlHelper::XmlConvertToString(Platform::Value(U'\x01'), true), "");
  EXPECT_EQ(XmlHelper::XmlConvertToString(Platform::Value(U'\x01'), false), "\x01");
  EXPECT_EQ(XmlHelper::XmlConvertToStringInvariant(Value(1234.5), false), "1234.5");
}

TEST(XmlHelper, EnsuresADecimalPlace) {
  EXPECT_EQ(XmlHelper::EnsureDecimalPlace("7").View(), "7.0");
  // A single digit is served from the fixed table, so even this changed result is not a copy.
  EXPECT_FALSE(XmlHelper::EnsureDecimalPlace("7").IsCopy());
  // "-3" is two characters, not a single digit, so ".0" is appended.
  EXPECT_EQ(XmlHelper::EnsureDecimalPlace("-3").View(), "-3.0");
  EXPECT_EQ(XmlHelper::EnsureDecimalPlace("1.5").View(), "1.5");
  // A lowercase 'e' counts as an exponent just as 'E' does.
  EXPECT_EQ(XmlHelper::EnsureDecimalPlace("1e5").View(), "1e5");
  EXPECT_EQ(XmlHelper::EnsureDecimalPlace("12").View(), "12.0");
}

TEST(XmlHelper, MakesElementNames) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"1abc", "_1abc"},   {"my name", "my_name"}, {"a:b:c", "a:b_c"},  {":a", "_a"},
      {":a:b", "_a:b"},    {"-x.y", "_-x.y"},       {"a/b", "a_b"},      {"\u00C4\u00D6", "\u00C4\u00D6"},
      {"x\x01y", "xy"},    {"\u00AAb", "_b"},        {"", ""},            {"\u0661\u0662", "_\u0661\u0662"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlHelper::XmlConvertToElementName(c.text).View(), c.expected);
  }
  const std::string unchanged = "Ok_name-1.2:x";
  // A name that needs no change comes back as the input itself, as the same data pointer shows.
  EXPECT_EQ(XmlHelper::XmlConvertToElementName(unchanged).View().data(), unchanged.data());
}

TEST(XmlHelper, WrapsCData) {
  // Each "]]>" is split across two CDATA sections, so the terminator never appears inside one;
  // repeated terminators are each split.
  EXPECT_EQ(XmlHelper::EscapeCData("a]]>b"), "<![CDATA[a]]]]><![CDATA[>b]]>");
  EXPECT_EQ(XmlHelper::EscapeCData(""), "<![CDATA[]]>");
  EXPECT_EQ(XmlHelper::EscapeCData("]]>]]>"), "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>");
  std::string builder = "]]>head:a]]>b]]>";
  // Start 3 leaves the leading "]]>" untouched, and no opening or closing delimiters are added
  // around the tail.
  XmlHelper::EscapeCDataIfNeeded(builder, 3);
  EXPECT_EQ(builder, "]]>head:a]]]]><![CDATA[>b]]]]><![CDATA[>");
}

}  // namespace
