/*
 * Tests XmlLayout end to end by rendering events made by Event and comparing the exact XML text.
 * The checks cover element values and attributes, the empty-element rules, how property elements
 * and their key and value attributes are named, nested object and collection values including a
 * self-reference, escaping of hostile text, skipped nested elements, and the errors and warnings
 * raised by Initialize. Each new set of options gets a freshly built layout instead of changing
 * one that has already rendered. Warn output is collected with InternalLogCapture and counted
 * exactly, so any extra warning fails the test.
 */
#include "logging/layouts/XmlLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "platform/Collections.h"
#include "platform/TypeOf.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace TestSupport::XmlLayoutTests {
namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using Inkwell::Layouts::XmlAttribute;
using Inkwell::Layouts::XmlElement;
using Inkwell::Layouts::XmlLayout;
using Platform::Value;

// Registers the library before every event, so each test works without a fixture. Events are Info
// level from logger "xml", which is why a ${level} attribute renders as level="Info".
std::shared_ptr<LogEventInfo> Event(std::string message) {
  Inkwell::Internal::RegisterLibrary();
  return LogEvents::MakeEvent(LogLevel::Info, "xml", std::move(message));
}

// A fresh layout that writes event properties, with every other option at its default: element
// name "property", key attribute "key" and no value attribute.
std::shared_ptr<XmlLayout> WithEventProperties() {
  auto xml = std::make_shared<XmlLayout>();
  xml->SetIncludeEventProperties(true);
  return xml;
}

// "&" in the message becomes "&amp;" through the element value's encode wrapper. An element with
// an attribute but no value or children closes with "/>".
TEST(XmlLayout, ElementValueAttributesAndEmptyElements) {
  auto value = std::make_shared<XmlLayout>();
  value->SetElementValue(Layout::FromString("${message}"));
  EXPECT_EQ(value->Render(*Event("hello & bye")), "<logevent>hello &amp; bye</logevent>");

  auto attribute = std::make_shared<XmlLayout>();
  attribute->AddAttribute(std::make_shared<XmlAttribute>("level", Layout::FromString("${level}")));
  EXPECT_EQ(attribute->Render(*Event("m")), R"(<logevent level="Info"/>)");
  EXPECT_EQ(attribute->ToString(), "XmlLayout: TagName=logevent");

  // ${event-properties:none} renders nothing, so the whole layout gives "". With IncludeEmptyValue
  // set, a layout that has an element value gives an open and close pair, while one with no value
  // at all gives "<logevent/>".
  auto empty = std::make_shared<XmlLayout>();
  empty->SetElementValue(Layout::FromString("${event-properties:none}"));
  EXPECT_EQ(empty->Render(*Event("m")), "");
  empty = std::make_shared<XmlLayout>();
  empty->SetElementValue(Layout::FromString("${event-properties:none}"));
  empty->SetIncludeEmptyValue(true);
  EXPECT_EQ(empty->Render(*Event("m")), "<logevent></logevent>");
  auto bare = std::make_shared<XmlLayout>();
  bare->SetIncludeEmptyValue(true);
  EXPECT_EQ(bare->Render(*Event("m")), "<logevent/>");
}

TEST(XmlLayout, PropertyElementsByNameFormatAndValueAttribute) {
  auto event = Event("m");
  event->Properties()->Set("a", 1);
  auto xml = WithEventProperties();
  // Default shape: the property name goes into the key attribute and the value into the element
  // text.
  EXPECT_EQ(xml->Render(*event), R"(<logevent><property key="a">1</property></logevent>)");
  xml = WithEventProperties();
  // "{0}" holds "{", so it is taken as a format; property "a" yields the element name "a".
  xml->SetPropertiesElementName("{0}");
  EXPECT_EQ(xml->Render(*event), R"(<logevent><a key="a">1</a></logevent>)");
  xml = WithEventProperties();
  // Once the value is in an attribute there is no text left, so the element self-closes.
  xml->SetPropertiesElementValueAttribute("value");
  EXPECT_EQ(xml->Render(*event), R"(<logevent><property key="a" value="1"/></logevent>)");

  // The key and value attribute names are made into valid names like every other name; blank ones
  // leave the attribute out.
  struct Names {
    std::string key, value, expected;
  };
  // Traced: " a b " is trimmed to "a b" and the space becomes "_", giving a_b; "1st" starts with a
  // digit and gets a "_" prefix, giving _1st; "k\"=" gives k__; "<v>" gives _v_. A blank key "  "
  // drops the key attribute, and an empty value attribute leaves the value as text.
  for (const Names& names : std::vector<Names>{
           {" a b ", "1st", R"(<logevent><property a_b="a" _1st="1"/></logevent>)"},
           {"k\"=", "<v>", R"(<logevent><property k__="a" _v_="1"/></logevent>)"},
           {"  ", "", R"(<logevent><property>1</property></logevent>)"},
       }) {
    xml = WithEventProperties();
    xml->SetPropertiesElementKeyAttribute(names.key);
    xml->SetPropertiesElementValueAttribute(names.value);
    EXPECT_EQ(xml->Render(*event), names.expected) << names.key << "|" << names.value;
  }
  // A format whose text is no name is made into one after formatting.
  xml = WithEventProperties();
  // "p {0}>" formatted with "a" gives "p a>", which is then made into the name "p_a_".
  xml->SetPropertiesElementName("p {0}>");
  EXPECT_EQ(xml->Render(*event), R"(<logevent><p_a_ key="a">1</p_a_></logevent>)");
  // A value attribute named like the key attribute would repeat it: the value becomes the text.
  xml = WithEventProperties();
  // " key" trims to "key", the same name as the key attribute, so the value stays in the element
  // text.
  xml->SetPropertiesElementValueAttribute(" key");
  EXPECT_EQ(xml->Render(*event), R"(<logevent><property key="a">1</property></logevent>)");

  // A text that does not format with one argument is a plain name, with a Warn.
  InternalLogCapture log(LogLevel::Warn);
  xml = WithEventProperties();
  // "a{1}" asks for a second argument, so formatting with one argument fails. The text is then
  // used as a plain name, and the braces become "_", giving "a_1_".
  xml->SetPropertiesElementName("a{1}");
  EXPECT_EQ(xml->Render(*event), R"(<logevent><a_1_ key="a">1</a_1_></logevent>)");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("XmlLayout: PropertiesElementName=a{1} is not a valid format; used as name."),
            std::string::npos);
}

// A vector becomes <item> children. The dictionary d holds "me", which points back at d itself;
// only x is written, so the self-reference does not recurse.
TEST(XmlLayout, ObjectValuesCollectionsAndCycles) {
  auto event = Event("m");
  event->Properties()->Set("list", Value::From(std::vector<int>{1, 2}));
  auto self = std::make_shared<Platform::ValueDictionary>();
  self->Set("x", "1");
  self->Set("me", Value(self));
  event->Properties()->Set("d", Value(self));
  auto xml = WithEventProperties();
  EXPECT_EQ(xml->Render(*event),
            R"(<logevent><property key="list"><item>1</item><item>2</item></property>)"
            R"(<property key="d"><property key="x">1</property></property></logevent>)");
  // Removing "me" breaks the shared_ptr cycle of the dictionary holding itself, so it is freed
  // when the test ends.
  self->Remove("me");

  xml = WithEventProperties();
  xml->SetIndentXml(true);
  auto small = Event("m");
  small->Properties()->Set("a", 1);
  xml->SetElementValue(Layout::FromString("${message}"));
  // With IndentXml the element value stays on the start-tag line, each child goes on its own CR LF
  // line indented two spaces, and the end tag follows a CR LF.
  EXPECT_EQ(xml->Render(*small), "<logevent>m\r\n  <property key=\"a\">1</property>\r\n</logevent>");
}

TEST(XmlLayout, HostileTextStaysWellFormed) {
  auto xml = std::make_shared<XmlLayout>();
  xml->AddAttribute(std::make_shared<XmlAttribute>("msg", Layout::FromString("${message}")));
  auto typed = std::make_shared<XmlAttribute>("t", Layout::FromString("${message}"));
  // The typed attribute is always escaped; the untyped "msg" is escaped because Encode defaults to
  // true, so both render the same.
  typed->SetValueType(&Platform::TypeOf<std::string>());
  xml->AddAttribute(typed);
  xml->SetIncludeEventProperties(true);
  // In the output the quote, "<" and "&" become entities, the newline inside an attribute becomes
  // &#10;, and the bytes \x01, \xff and \x02 are gone from both attributes and the property key
  // and value.
  auto event = Event(std::string("a\"<&\x01\xff" "b\n"));
  event->Properties()->Set(std::string("k\x01<\""), std::string("v\x02&"));
  EXPECT_EQ(xml->Render(*event),
            "<logevent msg=\"a&quot;&lt;&amp;b&#10;\" t=\"a&quot;&lt;&amp;b&#10;\">"
            "<property key=\"k&lt;&quot;\">v&amp;</property></logevent>");
}

TEST(XmlLayout, NestedElementsAndInitialisationChecks) {
  auto xml = std::make_shared<XmlLayout>();
  // The unnamed element is skipped rather than rejected, because XmlElement does not require a
  // name. "none" renders nothing and is left out too.
  xml->AddElement(std::make_shared<XmlElement>("msg", Layout::FromString("${message}")));
  xml->AddElement(std::make_shared<XmlElement>("", Layout::FromString("skipped")));
  xml->AddElement(std::make_shared<XmlElement>("none", Layout::FromString("${event-properties:none}")));
  EXPECT_EQ(xml->Render(*Event("m")), "<logevent><msg>m</msg></logevent>");
  EXPECT_EQ(xml->ToString(), "XmlLayout: TagName=msg|XmlElement|TagName=none");

  auto unnamed = std::make_shared<XmlLayout>();
  // " " trims to blank, so Initialize throws the configuration exception instead of the render
  // producing invalid XML.
  unnamed->SetElementName(" ");
  try {
    unnamed->Initialize(nullptr);
    FAIL() << "no exception";
  } catch (const Inkwell::InkwellConfigurationException& error) {
    EXPECT_STREQ(error.what(), "XmlLayout Name-property must be assigned. Name is required for valid XML element.");
  }
  auto badAttribute = std::make_shared<XmlLayout>();
  // An attribute without a name is an error, and the message names its parent element.
  badAttribute->AddAttribute(std::make_shared<XmlAttribute>("", Layout::FromString("x")));
  try {
    badAttribute->Initialize(nullptr);
    FAIL() << "no exception";
  } catch (const Inkwell::InkwellConfigurationException& error) {
    EXPECT_STREQ(error.what(), "XmlElement(Name=logevent): Contains invalid XmlAttribute with unassigned Name-property");
  }
  InternalLogCapture log(LogLevel::Warn);
  auto twice = std::make_shared<XmlLayout>();
  twice->AddAttribute(std::make_shared<XmlAttribute>("a", Layout::FromString("x")));
  // "a" and "A" count as duplicates, so the names are compared without regard to case. This only
  // warns, names the second attribute, and Initialize still succeeds.
  twice->AddAttribute(std::make_shared<XmlAttribute>("A", Layout::FromString("y")));
  twice->Initialize(nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("XmlElement(ElementName=logevent): Contains duplicate XmlAttribute(Name=A) (Invalid xml)"),
            std::string::npos);
}

}  // namespace
}  // namespace TestSupport::XmlLayoutTests
