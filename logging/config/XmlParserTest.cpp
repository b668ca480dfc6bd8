/*
 * Tests the configuration XML parser by dumping each loaded tree into one line of text, or taking
 * the exception message, and comparing it to an expected string. Outcome feeds a string through a
 * StringReader and LoadDocument. ExpectOutcomes runs a table of Case pairs with each input
 * attached as a trace, so a failing row names its XML. The cases cover elements, attributes and
 * text, entity and character references, failure messages with their location suffixes, the
 * nesting limit, processing instructions, and a UTF-16 file read after its byte-order mark.
 */
#include "logging/config/XmlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/StreamReader.h"
#include "platform/Text.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::Config::XmlParser;
using Inkwell::Config::XmlParserException;
using Element = XmlParser::XmlParserElement;

// name, then ` key='value'` per attribute, then ` "text"` when the text is present, then the
// children in braces.
std::string Dump(const Element& element) {
  // Recursive, so the dump of a 256-level tree recurses as deeply; attributes print in the
  // parser's order with duplicates kept, so "a='1' a='2'" shows both.
  std::string out(element.Name());
  for (const auto& [name, value] : element.Attributes()) out += " " + std::string(name) + "='" + std::string(value) + "'";
  // Absent text prints nothing while present empty text prints "", which is how the tests tell
  // "<a/>" from "<a>\n <b/>\n</a>".
  if (element.InnerText()) out += " \"" + std::string(*element.InnerText()) + "\"";
  if (!element.Children().empty()) {
    out += " {";
    bool first = true;
    for (const Element child : element.Children()) {
      // Children are joined by ", " with nothing before the first, e.g. "a {b, c \"t\"}".
      out += (first ? "" : ", ") + Dump(child);
      first = false;
    }
    out += "}";
  }
  return out;
}

// Only the root is dumped, so processing instructions and comments around it never appear in the
// result.
std::string Dump(const XmlParser::XmlParserDocument& document) { return Dump(document.Root()); }

// The tree's dump, or "! " and the message of the parser's exception.
std::string Outcome(const std::string& xml) {
  Platform::StringReader reader(xml);
  XmlParser parser(reader);
  try {
    // Each call makes a fresh reader and parser, so cases never share parser state.
    return Dump(parser.LoadDocument());
  } catch (const XmlParserException& e) {
    // Only XmlParserException is caught; any other exception propagates out of the test and fails
    // it.
    EXPECT_EQ(e.TypeName(), "Inkwell.Config.XmlParserException");
    return "! " + e.Message();
  }
}

// Builds depth opening tags then depth closing tags, e.g. depth 2 gives "<e><e></e></e>".
std::string Nested(size_t depth) {
  std::string xml;
  for (size_t i = 0; i < depth; ++i) xml += "<e>";
  for (size_t i = 0; i < depth; ++i) xml += "</e>";
  return xml;
}

struct Case {
  std::string xml;
  std::string expected;
};

void ExpectOutcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the input XML to any failure reported during this iteration.
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Outcome(c.xml), c.expected);
  }
}

// Whitespace-only text is dropped and a run is trimmed at both ends but keeps inner spaces ("  x y
// " gives "x y"). A comment, even an empty one, still leaves the text present and empty. Quotes of
// the other kind and < are plain characters inside an attribute value.
TEST(XmlParser, ReadsElementsAttributesAndText) {
  ExpectOutcomes({
      {"<inkwell/>", "inkwell"},
      {"<inkwell></inkwell>", "inkwell"},
      {"<inkwell>\n  \r\n  </inkwell>", "inkwell"},
      {"<a>x</a>", "a \"x\""},
      {"<a>  x y  </a>", "a \"x y\""},
      {"<a\n>x</a>", "a \"x\""},
      {"< a/>", "a"},
      {"<root a=\"1\" a='2' b = 'x y'/>", "root a='1' a='2' b='x y'"},
      {"<xsi:a xmlns:xsi='u' xsi:type='t'/>", "xsi:a xmlns:xsi='u' xsi:type='t'"},
      {"<a><b/><c>t</c></a>", "a {b, c \"t\"}"},
      // Text after a child is present even when empty; the runs of one element are joined.
      {"<a>\n  <b/>\n</a>", "a \"\" {b}"},
      {"<a>x<b/>y</a>", "a \"xy\" {b}"},
      {"<a>x<b>y<c>z</c>w</b>v</a>", "a \"xv\" {b \"yw\" {c \"z\"}}"},
      {"<a><b>1</b><c/><d p='1' q=''/><e/><f r='3'>2</f></a>", "a {b \"1\", c, d p='1' q='', e, f r='3' \"2\"}"},
      {"<a><!-- only a comment --></a>", "a \"\""},
      {"<a><!----></a>", "a \"\""},
      {"<a> <![CDATA[ <x> ]]> </a>", "a \" <x> \""},
      {"<a><![CDATA[a]]]></a>", "a \"a]\""},
      {"<a><![CDATA[&amp;]]]]]>t</a>", "a \"&amp;]]]t\""},
      {"<a x='a<b' y=\"it's\"/>", "a x='a<b' y='it's'"},
      {"<?xml version='1.0' encoding='utf-8'?>\n<!-- c -->\n<inkwell/>\n<!-- after -->\n", "inkwell"},
  });
}

// Predefined names match in any case (&QUOT;, &AMP;), yet &Amp;, an unknown name, "&#;" and a bare
// trailing & stay literal text, while a cut-off known name such as &am; or &ltx fails. &#0; is
// dropped. Two references forming a surrogate pair join into one character, while an unpaired or
// reversed surrogate is replaced, one replacement per reference. Values above 32 bits, such as
// 4294967361 (2^32 + 65), are rejected, not reduced to 65.
TEST(XmlParser, ReplacesReferences) {
  ExpectOutcomes({
      {"<a>&lt;&#65;&#x42;&QUOT;</a>", "a \"<AB\"\""},
      {"<a v='&amp;&AMP;&apos;&APOS;&quot;&lt;&LT;&gt;&GT;'/>", "a v='&&''\"<<>>'"},
      {"<a>&Amp; &foo; &#; x&</a>", "a \"&Amp; &foo; &#; x&\""},
      {"<a v='x&'/>", "a v='x&'"},
      {"<a>x&#0;y</a>", "a \"xy\""},
      {"<a>&#x20AC;&#X20ac;</a>", "a \"\xE2\x82\xAC\xE2\x82\xAC\""},
      {"<a>&#xD83D;&#xDE00;</a>", "a \"\xF0\x9F\x98\x80\""},
      {"<a>&#xD800;</a>", "a \"\xEF\xBF\xBD\""},
      {"<a>&#xDE00;&#xD83D;x</a>", "a \"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {"<a x='&#xD83D;' y='&#xDE00;'/>", "a x='\xEF\xBF\xBD' y='\xEF\xBF\xBD'"},
      // Spaces written as references are text too, but still trimmed at the end of a run.
      {"<a v=' &#32;'>&#32;x&#32;</a>", "a v='  ' \" x\""},
      {"<a>&am;</a>", "! Invalid XML document. Cannot parse special token: amp - Start-tag: a - Line: 1"},
      {"<a>&ltx</a>", "! Invalid XML document. Cannot parse special token: lt - Start-tag: a - Line: 1"},
      {"<a>&#65535;</a>",
       "! Invalid XML document. Unicode value exceeds maximum allowed value - Start-tag: a - Line: 1"},
      {"<a>&#99999999999;</a>",
       "! Invalid XML document. Unicode value exceeds maximum allowed value - Start-tag: a - Line: 1"},
      {"<a>&#4294967361;</a>",
       "! Invalid XML document. Unicode value exceeds maximum allowed value - Start-tag: a - Line: 1"},
      {"<a>&#x100000041;</a>",
       "! Invalid XML document. Unicode value exceeds maximum allowed value - Start-tag: a - Line: 1"},
      {"<a>&#99999x;</a>", "! Invalid XML document. Cannot parse unicode-char digit-value - Start-tag: a - Line: 1"},
      {"<a>&#xFG;</a>", "! Invalid XML document. Cannot parse unicode-char hex-value - Start-tag: a - Line: 1"},
  });
}

TEST(XmlParser, FailuresSayWhatAndWhere) {
  ExpectOutcomes({
      {"", "! Invalid XML document. Cannot parse root start-tag - Line: 1"},
      {"text", "! Invalid XML document. Cannot parse root start-tag - Line: 1"},
      {"<a></A>", "! Invalid XML document. Cannot parse end-tag: a - Line: 1"},
      {"<a></a >", "! Invalid XML document. Cannot parse end-tag: a - Line: 1"},
      {"<a>\n</a", "! Invalid XML document. Cannot parse end-tag: a - Line: 2"},
      {"\n<a>\r</b>", "! Invalid XML document. Cannot parse end-tag: a - Line: 2"},
      {"<inkwell/>x", "! Invalid XML document. Unexpected characters after end-tag: inkwell - Line: 1"},
      {"<inkwell/><?pi?>", "! Invalid XML document. Unexpected characters after end-tag: inkwell - Line: 1"},
      {"<a>", "! Invalid XML document. Unexpected end of document. - Line: 1"},
      {"<a><!-- open", "! Invalid XML document. Unexpected end of document. - Start-tag: a - Line: 1"},
      {"<a><![CDATA[x]]", "! Invalid XML document. Unexpected end of document. - Start-tag: a - Line: 1"},
      {"<a b='x", "! Invalid XML document. Unexpected end of document. - XML attribute: b - "
                  "Cannot parse attributes for Start-tag: a - Line: 1"},
      {"<>", "! Invalid XML document. Cannot parse XML start-tag - Line: 1"},
      {"<a><b$/></a>", "! Invalid XML document. Cannot parse XML start-tag with character: $ - Start-tag: a - Line: 1"},
      {"<a b/>", "! Invalid XML document. Cannot parse attribute-name with character: / - "
                 "Cannot parse attributes for Start-tag: a - Line: 1"},
      {"<a b c='1'/>", "! Invalid XML document. Cannot parse attribute-name with white-space - "
                       "Cannot parse attributes for Start-tag: a - Line: 1"},
      {"<a ='1'/>", "! Invalid XML document. Cannot parse XML attribute - Cannot parse attributes for Start-tag: a - Line: 1"},
      {"<a b=1/>", "! Invalid XML document. Cannot parse XML attribute: b - Cannot parse attributes for Start-tag: a - Line: 1"},
      {"<a><!x></a>", "! Invalid XML document. Cannot parse XML comment - Start-tag: a - Line: 1"},
      {"<a><!-x></a>", "! Invalid XML document. Cannot parse XML comment - Start-tag: a - Line: 1"},
      {"<a><![CDAT[x]]></a>", "! Invalid XML document. Cannot parse XML CDATA - Start-tag: a - Line: 1"},
      // A DTD is refused as such, wherever it stands.
      {"<!DOCTYPE a [<!ENTITY x 'y'>]><a/>",
       "! Invalid XML document. A DTD (<!DOCTYPE ...>) is not supported in a configuration file - Line: 1"},
      {"<?xml version='1.0'?>\n<!doctype a><a/>",
       "! Invalid XML document. A DTD (<!DOCTYPE ...>) is not supported in a configuration file - Line: 2"},
      {"<a><!DOCTYPE a></a>",
       "! Invalid XML document. A DTD (<!DOCTYPE ...>) is not supported in a configuration file - Start-tag: a - Line: 1"},
      {"<!DOCTYPO a><a/>", "! Invalid XML document. Cannot parse XML comment - Line: 1"},
      {"<? x?><a/>", "! Invalid XML document. Cannot parse XML processing instruction - Line: 1"},
      {"<?other?><a/>", "! Invalid XML document. Cannot parse XML start-tag with character: ? - Line: 1"},
      {"<?xml version='1.0'><a/>", "! Invalid XML document. Cannot parse XML processing instruction: xml - Line: 1"},
      // The suffixes come innermost first; the root has no enclosing element.
      {"<inkwell>\n<targets>\n<target name='f' file='&am;'/>\n</targets>\n</inkwell>",
       "! Invalid XML document. Cannot parse special token: amp - XML attribute: file - "
       "Cannot parse attributes for Start-tag: target - Start-tag: targets - Line: 3"},
      {"<a b='&am;'/>", "! Invalid XML document. Cannot parse special token: amp - XML attribute: b - "
                        "Cannot parse attributes for Start-tag: a - Line: 1"},
  });
}

// The limit counts open elements: 256 nested levels parse, and 257 fail at the innermost start
// tag.
TEST(XmlParser, LimitsNestingTo256Levels) {
  std::string expected = "e";
  // Starts at "e" and wraps it kMaxDepth - 1 more times, so the expected dump has kMaxDepth
  // levels.
  for (size_t i = 1; i < XmlParser::kMaxDepth; ++i) expected = "e {" + expected + "}";
  EXPECT_EQ(Outcome(Nested(256)), expected);
  EXPECT_EQ(Outcome(Nested(257)),
            "! Invalid XML document. Element nesting is deeper than 256 levels - Start-tag: e - Line: 1");
  // Closed elements free their level again.
  EXPECT_FALSE(Outcome("<r>" + Nested(255) + Nested(255) + "</r>").starts_with("!"));
}

// Each <?...?> outside the root, the xml declaration included, comes back as an element with its
// attributes, in document order; comments are skipped.
TEST(XmlParser, ReturnsTheProcessingInstructions) {
  Platform::StringReader declaration("<?xml version=\"1.0\" encoding='utf-8' ?>\n<!-- c -->\n<?b c='d' ?>\n<inkwell a='b'/>");
  XmlParser declared(declaration);
  const XmlParser::XmlParserDocument document = declared.LoadDocument();
  EXPECT_EQ(Dump(document), "inkwell a='b'");
  const std::vector<Element> instructions = document.ProcessingInstructions();
  ASSERT_EQ(instructions.size(), 2u);
  EXPECT_EQ(Dump(instructions[0]), "xml version='1.0' encoding='utf-8'");
  EXPECT_EQ(Dump(instructions[1]), "b c='d'");

  // A document with no processing instructions returns an empty list.
  Platform::StringReader plain("<inkwell/>");
  XmlParser plainParser(plain);
  EXPECT_TRUE(plainParser.LoadDocument().ProcessingInstructions().empty());
}

// Writes the FF FE mark, then each UTF-16 unit low byte first; a char16_t literal already holds a
// character above U+FFFF as two surrogate units.
Platform::Bytes Utf16LeWithMark(std::u16string_view text) {
  Platform::Bytes bytes{0xFF, 0xFE};
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

TEST(XmlParser, ReadsAUtf16FileWithItsMark) {
  TestSupport::ScratchFolder folder;
  Platform::StreamReader reader(
      folder.WriteFile("good.config", Utf16LeWithMark(u"<inkwell a='\u00E9'>\n<b>\U0001F600</b>\n</inkwell>")));
  // The expected dump is UTF-8, so the parser converts the decoded units; the \n between tags
  // gives inkwell a present empty text.
  XmlParser parser(reader);
  EXPECT_EQ(Dump(parser.LoadDocument()), "inkwell a='\xC3\xA9' \"\" {b \"\xF0\x9F\x98\x80\"}");

  // The mismatched end tag sits on the third line of decoded text, so the message reports Line: 3.
  Platform::StreamReader broken(folder.WriteFile("broken.config", Utf16LeWithMark(u"<inkwell>\n<b/>\n<c></d>")));
  XmlParser brokenParser(broken);
  try {
    brokenParser.LoadDocument();
    // Reached only if LoadDocument returns normally.
    ADD_FAILURE() << "no exception";
  } catch (const XmlParserException& e) {
    EXPECT_EQ(e.Message(), "Invalid XML document. Cannot parse end-tag: c - Line: 3");
  }
}

}  // namespace
