/*
 * Tests the three encode wrappers through a table of rows and through their text-only Transform.
 * Json, Xml and Url return factories that build a freshly configured wrapper on each call, so
 * every row gets its own instance. The second test reaches the protected Transform through local
 * subclasses that re-export it with using-declarations.
 */
#include "logging/layouts/EncodeWrappers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "logging/layouts/WrapperTestSupport.h"
#include "platform/Exception.h"

namespace Inkwell::LayoutRenderers::Wrappers {
namespace {

using TestSupport::Wrappers::ExpectRows;
using TestSupport::Wrappers::kE;
using TestSupport::Wrappers::kEmoji;
using Row = TestSupport::Wrappers::WrapperRow;

// Returns a factory rather than a wrapper so that each row can build a new one. jsonEncode
// defaults to on, like the wrapper's own field.
auto Json(bool escapeUnicode, bool jsonEncode = true) {
  return [=]() -> std::shared_ptr<WrapperLayoutRendererBase> {
    auto wrapper = std::make_shared<JsonEncodeLayoutRendererWrapper>();
    wrapper->SetEscapeUnicode(escapeUnicode);
    wrapper->SetJsonEncode(jsonEncode);
    return wrapper;
  };
}
// The arguments are XmlEncode, CDataEncode and XmlEncodeNewlines, in that order. Xml(true, true)
// therefore has both XML and CDATA encoding on, and the cdata rows show that CDATA wins.
auto Xml(bool xmlEncode, bool cdata = false, bool newlines = false) {
  return [=]() -> std::shared_ptr<WrapperLayoutRendererBase> {
    auto wrapper = std::make_shared<XmlEncodeLayoutRendererWrapper>();
    wrapper->SetXmlEncode(xmlEncode);
    wrapper->SetCDataEncode(cdata);
    wrapper->SetXmlEncodeNewlines(newlines);
    return wrapper;
  };
}
// The defaults match the wrapper's own: space as plus is on, while RFC 3986 and legacy are off.
auto Url(bool spaceAsPlus = true, bool rfc3986 = false, bool legacy = false) {
  return [=]() -> std::shared_ptr<WrapperLayoutRendererBase> {
    auto wrapper = std::make_shared<UrlEncodeLayoutRendererWrapper>();
    wrapper->SetSpaceAsPlus(spaceAsPlus);
    wrapper->SetEscapeDataRfc3986(rfc3986);
    wrapper->SetEscapeDataInkwellLegacy(legacy);
    return wrapper;
  };
}

TEST(EncodeWrappers, EncodeTheirInnerText) {
  // Each row holds a name, a factory, the inner text and the expected output. In the cdata row,
  // "a]]>b<" is split as "a]]", then "]]><![CDATA[", then ">b<", so the closing marker inside the
  // text spans two sections. The "<" stays raw because XML escaping does not run in CDATA mode.
  // The empty cdata row still yields an empty section, whereas an empty URL row yields nothing.
  const Row rows[] = {
      {"json quote", Json(true), "a\"b", "a\\\"b"},
      {"json U+0001", Json(true), "\x01", "\\u0001"},
      {"json é escaped", Json(true), kE, "\\u00e9"},
      {"json é kept", Json(false), kE, kE},
      {"json emoji escaped", Json(true), kEmoji, "\\ud83d\\ude00"},
      {"json emoji kept", Json(false), kEmoji, kEmoji},
      {"json slash kept", Json(true), "a/b\\", "a/b\\\\"},
      {"json off", Json(true, false), "a\"b", "a\"b"},
      {"xml escape", Xml(true), "<a & 'b' \"c\">", "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;"},
      {"xml keeps newlines", Xml(true), "a\nb", "a\nb"},
      {"xml escapes newlines", Xml(true, false, true), "a\r\nb", "a&#13;&#10;b"},
      {"xml removes invalid characters", Xml(true), "a\x01" "b\xEF\xBF\xBF", "ab"},
      {"xml off still removes invalid characters", Xml(false), "<a\x01>", "<a>"},
      {"xml cdata", Xml(true, true), "a]]>b<", "<![CDATA[a]]]]><![CDATA[>b<]]>"},
      {"xml cdata of nothing", Xml(true, true), "", "<![CDATA[]]>"},
      {"url defaults", Url(), "a b&c/d~!", "a+b%26c%2fd~!"},
      {"url space as %20", Url(false), "a b", "a%20b"},
      {"url rfc 3986", Url(true, true), "a b!~", "a+b%21~"},
      {"url emoji keeps its UTF-8 bytes", Url(), kEmoji, "%f0%9f%98%80"},
      {"url legacy", Url(false, false, true), kE + kEmoji, "%e9%ud83d%ude00"},
      {"url nothing", Url(), "", ""},
  };
  ExpectRows(rows);
}

TEST(EncodeWrappers, TextOnlyTransforms) {
  struct Xml : XmlEncodeLayoutRendererWrapper {
    using XmlEncodeLayoutRendererWrapper::Transform;
  } xml;
  // The \x01 is removed before escaping, so only the escaped angle brackets remain.
  EXPECT_EQ(xml.Transform(std::string("<a\x01>")), "&lt;a&gt;");
  xml.SetCDataEncode(true);
  // CDataEncode is turned on after the first call while XmlEncode stays on, and the CDATA form
  // still wins. A bare "]]>" becomes two sections.
  EXPECT_EQ(xml.Transform(std::string("]]>")), "<![CDATA[]]]]><![CDATA[>]]>");

  struct Url : UrlEncodeLayoutRendererWrapper {
    using UrlEncodeLayoutRendererWrapper::Transform;
  } url;
  // Empty input gives empty output through the early return.
  EXPECT_EQ(url.Transform(std::string()), "");
  EXPECT_EQ(url.Transform(std::string("a b")), "a+b");

  struct Json : JsonEncodeLayoutRendererWrapper {
    using JsonEncodeLayoutRendererWrapper::Transform;
  } json;
  // The JSON wrapper only works in place, and its text-only Transform throws unconditionally.
  EXPECT_THROW((void)json.Transform(std::string("a")), Platform::NotSupportedException);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers::Wrappers
