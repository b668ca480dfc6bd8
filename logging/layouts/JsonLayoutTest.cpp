/*
 * Tests JsonLayout and JsonArrayLayout only through their public rendering, comparing whole output
 * strings. The helpers build attributes from layout text, a two-member layout of time and message,
 * Info events named "json", and a dictionary three levels deep. Expected times are the text the
 * event fixture's events render as ${time}. Tests that set the process-wide global context clear
 * it first and again at the end, so other tests never see their values.
 */
#include "logging/layouts/JsonLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/GlobalDiagnosticsContext.h"
#include "logging/InkwellConfigurationException.h"
#include "logging/ScopeContext.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "platform/Collections.h"
#include "platform/TypeOf.h"
#include "testing/LogEventFixtures.h"
#include "testing/LogFormattingDoubles.h"

namespace TestSupport::JsonLayoutTests {
namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::JsonArrayLayout;
using Inkwell::Layouts::JsonAttribute;
using Inkwell::Layouts::JsonLayout;
using Inkwell::Layouts::Layout;
using Platform::Value;

// The library is registered before the layout text is parsed, so the helper works whichever test
// runs first.
std::shared_ptr<JsonAttribute> Attribute(std::string name, std::string_view layout, bool encode = true) {
  Inkwell::Internal::RegisterLibrary();
  return std::make_shared<JsonAttribute>(std::move(name), Layout::FromString(layout), encode);
}

std::shared_ptr<JsonLayout> TimeAndMessage() {
  auto json = std::make_shared<JsonLayout>();
  json->AddAttribute(Attribute("time", "${time}"));
  json->AddAttribute(Attribute("message", "${message}"));
  return json;
}

std::shared_ptr<LogEventInfo> Event(std::string message, std::vector<Value> parameters = {}) {
  return LogEvents::MakeEvent(LogLevel::Info, "json", std::move(message), std::move(parameters));
}

// Builds {"a":{"b":{"c":1}}}, deep enough that MaxRecursionLimit 1 cuts an explicit property but
// not an '@' capture.
std::shared_ptr<Platform::ValueDictionary> ThreeLevels() {
  auto inner = std::make_shared<Platform::ValueDictionary>();
  inner->Set("c", 1);
  auto middle = std::make_shared<Platform::ValueDictionary>();
  middle->Set("b", Value(inner));
  auto outer = std::make_shared<Platform::ValueDictionary>();
  outer->Set("a", Value(middle));
  return outer;
}

TEST(JsonLayout, DelimitersFollowSuppressSpacesAndIndentJson) {
  // The quote and newline show that the message is escaped the same way in every spacing mode.
  auto event = Event("say \"hi\"\n");
  auto json = TimeAndMessage();
  EXPECT_EQ(json->Render(*event), R"({"time":"14:07:09.1234","message":"say \"hi\"\n"})");
  json = TimeAndMessage();
  json->SetSuppressSpaces(false);
  EXPECT_EQ(json->Render(*event), R"({ "time": "14:07:09.1234", "message": "say \"hi\"\n" })");
  json = TimeAndMessage();
  // IndentJson turns SuppressSpaces off, so the indented form also has a space after each colon,
  // with members joined by \r\n and indented two spaces.
  json->SetIndentJson(true);
  EXPECT_FALSE(json->SuppressSpaces());
  EXPECT_EQ(json->Render(*event), "{\r\n  \"time\": \"14:07:09.1234\",\r\n  \"message\": \"say \\\"hi\\\"\\n\"\r\n}");
  // ToString lists the attributes as name=layout text, joined by '|'.
  EXPECT_EQ(json->ToString(), "JsonLayout: time=${time}|message=${message}");
}

TEST(JsonLayout, EmptyObjectsNestedLayoutsAndNames) {
  auto empty = std::make_shared<JsonLayout>();
  // The attribute renders nothing, so it is left out; RenderEmptyObject is unset and reads true,
  // giving "{}".
  empty->AddAttribute(Attribute("a", ""));
  EXPECT_EQ(empty->Render(*Event("m")), "{}");
  empty = std::make_shared<JsonLayout>();
  empty->AddAttribute(Attribute("a", ""));
  empty->SetSuppressSpaces(false);
  EXPECT_EQ(empty->Render(*Event("m")), "{ }");
  empty->SetRenderEmptyObject(false);
  EXPECT_EQ(empty->Render(*Event("m")), "");

  // A nested layout written raw that renders nothing is left out; it takes the outer spacing.
  auto nested = std::make_shared<JsonLayout>();
  nested->AddAttribute(Attribute("x", "${event-properties:none}"));
  auto outer = std::make_shared<JsonLayout>();
  outer->AddAttribute(Attribute("a", "1"));
  auto raw = std::make_shared<JsonAttribute>("inner", nested, false);
  outer->AddAttribute(raw);
  outer->SetSuppressSpaces(false);
  EXPECT_EQ(outer->Render(*Event("m")), R"({ "a": "1" })");
  EXPECT_EQ(nested->RenderEmptyObject(), std::optional<bool>(false));
  EXPECT_FALSE(nested->SuppressSpaces());

  // Names that are not only letters and digits are trimmed and escaped once, when set.
  auto named = std::make_shared<JsonLayout>();
  // The outer spaces are trimmed and the quote escaped; the name "é1" is written unchanged.
  named->AddAttribute(Attribute(" a\"b ", "v"));
  named->AddAttribute(Attribute("é1", "w"));
  EXPECT_EQ(named->Render(*Event("m")), R"({"a\"b":"v","é1":"w"})");

  auto unnamed = std::make_shared<JsonLayout>();
  unnamed->AddAttribute(Attribute("", "v"));
  try {
    // A nameless attribute is found at initialisation, not at render time.
    unnamed->Initialize(nullptr);
    FAIL() << "no exception";
  } catch (const Inkwell::InkwellConfigurationException& error) {
    EXPECT_STREQ(error.what(), "JsonLayout: Contains invalid JsonAttribute with unassigned Name-property");
  }
}

TEST(JsonLayout, TypedAndRawAttributes) {
  auto json = std::make_shared<JsonLayout>();
  auto number = Attribute("n", "${message}");
  // With an int32 ValueType the message "42" is written as the number 42; "x" does not convert, so
  // the member is dropped.
  number->SetValueType(&Platform::TypeOf<int32_t>());
  json->AddAttribute(number);
  json->AddAttribute(Attribute("raw", "[1,2]", false));
  EXPECT_EQ(json->Render(*Event("42")), R"({"n":42,"raw":[1,2]})");
  // A value that does not convert is left out with its name.
  EXPECT_EQ(json->Render(*Event("x")), R"({"raw":[1,2]})");

  // Raw text that is empty or only white space is no JSON value: left out, or null when empty values
  // are included.
  for (const char* text : {"", " \t\r\n"}) {
    auto raw = std::make_shared<JsonLayout>();
    raw->AddAttribute(Attribute("raw", "${message}", false));
    raw->AddAttribute(Attribute("m", "x"));
    EXPECT_EQ(raw->Render(*Event(text)), R"({"m":"x"})") << '"' << text << '"';
    // Attribute 0 is the raw one; with IncludeEmptyValue its empty value becomes null instead of
    // being dropped.
    raw->Attributes()[0]->SetIncludeEmptyValue(true);
    EXPECT_EQ(raw->Render(*Event(text)), R"({"raw":null,"m":"x"})") << '"' << text << '"';
  }

  // A converter that fails leaves nothing behind: the caller cuts the name back.
  StubJsonConverter failing;
  failing.result = false;
  std::string builder;
  auto typed = Attribute("t", "7");
  typed->SetValueType(&Platform::TypeOf<int32_t>());
  // A typed value goes through the converter, so its failure returns false.
  EXPECT_FALSE(typed->RenderAppendJsonValue(*Event("m"), failing, builder));
  typed->SetIncludeEmptyValue(true);
  auto empty = Attribute("e", "");
  empty->SetIncludeEmptyValue(true);
  builder.clear();
  // An untyped, encoded empty value does not reach the failing converter and is written as "".
  EXPECT_TRUE(empty->RenderAppendJsonValue(*Event("m"), failing, builder));
  EXPECT_EQ(builder, "\"\"");
}

TEST(JsonLayout, PropertiesInOrderWithExclusionsAndCaptureRules) {
  Inkwell::GlobalDiagnosticsContext::Clear();
  Inkwell::GlobalDiagnosticsContext::Set("g", "global");
  auto scope = Inkwell::ScopeContext::PushProperty("s", "scoped");
  auto json = std::make_shared<JsonLayout>();
  json->AddAttribute(Attribute("message", "${message}"));
  json->SetIncludeGdc(true);
  // IncludeScopeProperties is left unset, so IncludeMdlc alone makes it read true.
  json->SetIncludeMdlc(true);
  json->SetIncludeEventProperties(true);
  json->SetExcludeEmptyProperties(true);
  auto skip = Inkwell::Layouts::MakePropertyNameSet();
  // Upper-case "SKIP" excludes the property "skip" because names are compared ignoring case.
  skip.insert("SKIP");
  json->SetExcludeProperties(skip);
  EXPECT_TRUE(json->IncludeScopeProperties());

  // "skip" is excluded by name and "blank" by ExcludeEmptyProperties. The rest follow the
  // attribute, the global context and the scope properties, in capture order.
  auto event = Event("{user} {@order} {$kind} {skip} {blank}",
                     {Value("alice"), Value(ThreeLevels()), Value("k\"q"), Value(1), Value("")});
  // '@' keeps its whole structure at MaxRecursionLimit 1; '$' is the quoted text.
  EXPECT_EQ(json->Render(*event),
            R"({"message":"alice {\"a\":{\"b\":{\"c\":1}}} \"k\"q\" 1 ","g":"global","s":"scoped",)"
            R"("user":"alice","order":{"a":{"b":{"c":1}}},"kind":"k\"q"})");

  // An explicit property is cut at the layout's depth.
  auto plain = std::make_shared<JsonLayout>();
  plain->SetIncludeEventProperties(true);
  auto explicitEvent = Event("m");
  explicitEvent->Properties()->Set("order", Value(ThreeLevels()));
  // At the default MaxRecursionLimit of 1 the third level is emptied: {"a":{"b":{}}}.
  EXPECT_EQ(plain->Render(*explicitEvent), R"({"order":{"a":{"b":{}}}})");
  // With no attributes, ToString shows the options that are switched on.
  EXPECT_EQ(plain->ToString(), "JsonLayout: IncludeEventProperties=true");
  Inkwell::GlobalDiagnosticsContext::Clear();
}

TEST(JsonArrayLayout, ItemsAsStringsRawValuesAndNestedObjects) {
  auto array = std::make_shared<JsonArrayLayout>();
  array->AddItem(Layout::FromString("a"));
  array->AddItem(Layout::FromString(""));
  array->AddItem(Layout::FromString("b\"é"));
  EXPECT_EQ(array->Render(*Event("m")), R"(["a","b\"\u00e9"])");
  // A missing event property still gives a raw value: null.
  array->AddItem(Layout::FromString("${event-properties:none}"));
  EXPECT_EQ(array->Render(*Event("m")), R"(["a","b\"\u00e9",null])");

  auto nested = TimeAndMessage();
  auto mixed = std::make_shared<JsonArrayLayout>();
  mixed->SetSuppressSpaces(false);
  // The nested object keeps its own compact spacing inside the spaced array.
  mixed->AddItem(nested);
  mixed->AddItem(Layout::FromString("${level}"));
  EXPECT_EQ(mixed->Render(*Event("m")), R"([ {"time":"14:07:09.1234","message":"m"}, "Info" ])");

  auto empty = std::make_shared<JsonArrayLayout>();
  EXPECT_EQ(empty->Render(*Event("m")), "[]");
  empty->SetRenderEmptyObject(false);
  EXPECT_EQ(empty->Render(*Event("m")), "");
}

}  // namespace
}  // namespace TestSupport::JsonLayoutTests
