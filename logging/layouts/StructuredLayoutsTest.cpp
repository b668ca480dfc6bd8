// The JSON, XML and CSV layouts end to end: created by their registered names, written through a
// target, and read back by parsers that are not ours (nlohmann-json; python3's expat-based
// ElementTree through testing/xml_readback.py; a small CSV reader) for seeded random hostile text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "logging/AsyncLogEventInfo.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/XmlHelper.h"
#include "logging/layouts/CsvLayout.h"
#include "logging/layouts/JsonLayout.h"
#include "logging/layouts/XmlLayout.h"
#include "platform/Collections.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"
#include "testing/ProgramRunner.h"
#include "testing/SourceFolder.h"

namespace TestSupport::StructuredLayoutTests {
namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::FactoryExtensions;
using Inkwell::Config::PropertyHelper;
using Inkwell::Layouts::CsvLayout;
using Inkwell::Layouts::JsonAttribute;
using Inkwell::Layouts::JsonLayout;
using Inkwell::Layouts::Layout;
using Inkwell::Layouts::XmlAttribute;
using Inkwell::Layouts::XmlLayout;
using Platform::Value;

// Pieces of text that break careless JSON, XML or CSV writers.
const std::vector<std::string>& HostilePieces() {
  // The function-local static builds the list once. Pieces cover quotes, backslash, control
  // characters, CR and CRLF, XML markup and a CDATA terminator, JSON and CSV delimiters, non-ASCII
  // text and raw escaped bytes.
  static const std::vector<std::string> pieces{
      "\"", "\\", "\t", "\x01", "\x1f", "\n", "\r\n", "<", ">", "&", "'", "]]>", "\xE2\x80\xA8", "😀", "\xEF\xBF\xBE",
      "\xff", "\xC3", "{", "}", ",", ";", "a", "é", " ", "/", "name", "0"};
  return pieces;
}

// Joins between 1 and maxPieces pieces, both bounds inclusive, so the result is never empty. It
// depends only on the generator state, so a seeded generator gives the same texts on every run.
std::string HostileText(std::mt19937& random, int maxPieces = 6) {
  const auto& pieces = HostilePieces();
  std::uniform_int_distribution<int> count(1, maxPieces);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  for (int i = count(random); i > 0; --i) text += pieces[pick(random)];
  return text;
}

// The text as a JSON reader sees it: every ill-formed UTF-8 sequence is U+FFFD.
std::string Repaired(std::string_view text) {
  std::string repaired;
  // Valid code points are copied byte for byte from the input; each sequence that CodePoints
  // reports as invalid becomes one U+FFFD in UTF-8. For example, 'a', an invalid byte and 'b'
  // become a, U+FFFD, b.
  for (Platform::Utf8CodePoint c : Platform::CodePoints(text)) {
    if (c.valid) {
      repaired.append(text.substr(c.offset, c.length));
    } else {
      Platform::AppendUtf8(repaired, Platform::ReplacementCharacter);
    }
  }
  return repaired;
}

// The text as an XML reader sees it in element content or attributes: the characters XML forbids
// removed; line ends in content read as LF; tabs in attributes read as spaces.
std::string XmlVisible(std::string_view text, bool attribute) {
  // First drops the characters XML cannot carry, using the same helper the library uses, then
  // models the reader's normalisation. In content, both CR and CRLF become a single LF, so
  // "a\r\nb" and "a\rb" both give "a\nb". In attributes only a tab is mapped, to a space, and
  // every other character passes through unchanged.
  std::string clean = Inkwell::Internal::XmlHelper::RemoveInvalidXmlChars(text).ToString();
  std::string result;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const char c = clean[i];
    if (attribute) {
      result += c == '\t' ? ' ' : c;
    } else if (c == '\r') {
      result += '\n';
      // Skips the LF of a CRLF pair so the pair yields one LF, not two.
      if (i + 1 < clean.size() && clean[i + 1] == '\n') ++i;
    } else {
      result += c;
    }
  }
  return result;
}

// Sends every document in one run, as a JSON array on the script's standard input, and parses its
// standard output as JSON. Callers index the result by document position and read "ok" and "tree"
// (text, attrib, children). A nonzero exit is recorded as a failure, but parsing still runs, and
// nlohmann's parse throws if the output is not JSON.
nlohmann::json ReadXml(const std::vector<std::string>& documents) {
  const std::filesystem::path script = SourceFolder().parent_path() / "testing" / "xml_readback.py";
  ProgramRunner runner("/usr/bin/python3");
  runner.SetStandardInput(nlohmann::json(documents).dump());
  const ProgramRun run = runner.Run({script.string()});
  EXPECT_EQ(run.exitCode, 0) << run.error;
  return nlohmann::json::parse(run.out);
}

// Splits one CSV record (quotes doubled inside quoted fields).
std::vector<std::string> SplitCsv(std::string_view line, char delimiter) {
  // Starting with one empty field means an empty line gives a single empty field, and a trailing
  // delimiter gives a final empty one. Outside quotes, a quote switches to quoted mode wherever it
  // appears, not only at the start of a field. With ';', the record "a;""b""" in quotes gives one
  // field: a;"b".
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one literal quote, so the second quote is
      // consumed here.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == delimiter) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Sets the option from text, the way a configuration file would, through the default registry. The
// names passed are lower camel case ("suppressSpaces") while the registered names are
// "SuppressSpaces", so these tests rely on the lookup accepting that. A failed ASSERT here returns
// only from this helper.
void SetOption(Platform::Object& item, std::string_view name, std::string_view text) {
  auto& registry = ConfigurationItemFactory::Default();
  const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(registry, item, name);
  ASSERT_NE(property, nullptr) << name;
  PropertyHelper::SetPropertyFromString(item, *property, text, registry);
}

// Calls RegisterLibrary before every creation so each test can run on its own. It returns the base
// object, and callers cast it to the concrete layout.
std::shared_ptr<Platform::Object> CreateLayout(std::string_view alias) {
  Inkwell::Internal::RegisterLibrary();
  return FactoryExtensions::CreateInstance(ConfigurationItemFactory::Default().LayoutFactory(), alias);
}

// A nested item (attribute, column) made by class through the item registry, with options by name.
template <typename T>
std::shared_ptr<T> CreateItem(std::vector<std::pair<std::string, std::string>> options) {
  // Creates the item from its type's registry entry and applies the options in list order. The
  // final cast gives null if the created object is not a T.
  std::shared_ptr<Platform::Object> item;
  EXPECT_TRUE(ConfigurationItemFactory::Default().TryCreateInstance(Platform::TypeOf<T>(), item));
  for (const auto& [name, text] : options) SetOption(*item, name, text);
  return std::dynamic_pointer_cast<T>(item);
}

// Every event is at Warn level with logger "structured", which the expected strings rely on
// ("Warn", <logger>structured</logger>). Properties are added in list order.
std::shared_ptr<LogEventInfo> EventWith(std::string message, std::vector<std::pair<std::string, Value>> properties) {
  auto event = LogEvents::MakeEvent(LogLevel::Warn, "structured", std::move(message));
  for (auto& [name, value] : properties) event->Properties()->Set(name, std::move(value));
  return event;
}

// Creates each layout by alias, configures it only through option names, renders two events and
// compares the output exactly.
TEST(StructuredLayouts, RegisteredNamesWithOptionsSetByNameRenderTheirLines) {
  auto json = std::dynamic_pointer_cast<JsonLayout>(CreateLayout("JsonLayout"));
  ASSERT_NE(json, nullptr);
  SetOption(*json, "suppressSpaces", "false");
  SetOption(*json, "includeEventProperties", "true");
  // The list is comma separated: "secret" drops the first event's secret property, and "Other"
  // matches nothing.
  SetOption(*json, "excludeProperties", "secret,Other");
  json->AddAttribute(CreateItem<JsonAttribute>({{"name", "level"}, {"layout", "${level}"}}));
  // valueType System.Int32 makes message "7" render as the bare number 7. Row 2's expected JSON
  // shows that when the text does not convert to Int32, the attribute is left out.
  json->AddAttribute(CreateItem<JsonAttribute>({{"name", "n"}, {"layout", "${message}"}, {"valueType", "System.Int32"}}));

  auto array = std::dynamic_pointer_cast<Inkwell::Layouts::JsonArrayLayout>(CreateLayout("JsonArrayLayout"));
  ASSERT_NE(array, nullptr);
  array->AddItem(Layout::FromString("${level}"));
  array->AddItem(Layout::FromString("${message}"));

  auto xml = std::dynamic_pointer_cast<XmlLayout>(CreateLayout("XmlLayout"));
  ASSERT_NE(xml, nullptr);
  SetOption(*xml, "elementName", "event");
  SetOption(*xml, "elementValue", "${message}");
  SetOption(*xml, "includeEventProperties", "true");
  // "{0}" names each property element after the property itself, which gives <user
  // key="user">alice</user> below.
  SetOption(*xml, "propertiesElementName", "{0}");
  SetOption(*xml, "excludeProperties", "secret");
  xml->AddAttribute(CreateItem<XmlAttribute>({{"name", "level"}, {"layout", "${level}"}}));
  std::shared_ptr<Platform::Object> element;
  // XmlElement has no layout alias, so it is created through the item registry from its full
  // registered name.
  ASSERT_TRUE(ConfigurationItemFactory::Default().TryCreateInstance(
      *Platform::TypeRegistry::Instance().Find("Inkwell.Layouts.XmlElement"), element));
  SetOption(*element, "name", "logger");
  SetOption(*element, "value", "${logger}");
  xml->AddElement(std::dynamic_pointer_cast<Inkwell::Layouts::XmlElement>(element));

  auto csv = std::dynamic_pointer_cast<CsvLayout>(CreateLayout("CsvLayout"));
  ASSERT_NE(csv, nullptr);
  SetOption(*csv, "delimiter", "semicolon");
  // "all" quotes the level column. The message column overrides it with "auto", so 7 stays bare
  // while a;"b" is quoted, because it holds the delimiter and quotes, with its inner quotes
  // doubled.
  SetOption(*csv, "quoting", "all");
  csv->AddColumn(CreateItem<Inkwell::Layouts::CsvColumn>({{"name", "level"}, {"layout", "${level}"}}));
  csv->AddColumn(
      CreateItem<Inkwell::Layouts::CsvColumn>({{"name", "message"}, {"layout", "${message}"}, {"quoting", "auto"}}));

  struct Row {
    std::shared_ptr<LogEventInfo> event;
    std::string json, array, xml, csv;
  };
  // With suppressSpaces false, the JSON gets spaces around keys and values. In the second row, the
  // empty property list and the non-numeric message leave only "level" in the JSON, and the XML
  // escapes the message's quotes as &quot;.
  const std::vector<Row> rows{
      {EventWith("7", {{"user", "alice"}, {"secret", "x"}}), R"({ "level": "Warn", "n": 7, "user": "alice" })",
       R"(["Warn","7"])", R"(<event level="Warn">7<logger>structured</logger><user key="user">alice</user></event>)",
       R"("Warn";7)"},
      {EventWith("a;\"b\"", {}), R"({ "level": "Warn" })", R"(["Warn","a;\"b\""])",
       R"(<event level="Warn">a;&quot;b&quot;<logger>structured</logger></event>)", R"("Warn";"a;""b""")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(json->Render(*row.event), row.json);
    EXPECT_EQ(array->Render(*row.event), row.array);
    EXPECT_EQ(xml->Render(*row.event), row.xml);
    EXPECT_EQ(csv->Render(*row.event), row.csv);
  }
  // The header applies each column's quoting to its name: "level" is quoted under "all", and
  // "message" stays bare under "auto".
  EXPECT_EQ(csv->Header()->Render(*rows[0].event), R"("level";message)");
}

// Writes through a ProbeTarget rather than calling Render, so each event, even one whose message
// holds line breaks, must come out as exactly one recorded entry holding one parseable document.
TEST(StructuredLayouts, ATargetGetsOneParseableDocumentPerEventWhateverTheText) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "the XML reader needs /usr/bin/python3";
  const std::vector<std::string> hostile{"say \"hi\" \\ back\\slash", "two\nlines\r\nand\rmore", "emoji 😀 and \xE2\x80\xA8",
                                         std::string("bad \xff byte \x01"), "<tag>&amp;]]>{"};
  std::vector<std::shared_ptr<LogEventInfo>> events;
  // Each text is used three ways: as the message, as the value of property "p", and as the name of
  // a property whose value is 1. This checks escaping of both names and values.
  for (const std::string& text : hostile) events.push_back(EventWith(text, {{"p", text}, {text, 1}}));

  auto jsonTarget = std::make_shared<ProbeTarget>("json");
  auto json = std::make_shared<JsonLayout>();
  json->AddAttribute(std::make_shared<JsonAttribute>("time", Layout::FromString("${longdate}")));
  json->AddAttribute(std::make_shared<JsonAttribute>("level", Layout::FromString("${level}")));
  json->AddAttribute(std::make_shared<JsonAttribute>("message", Layout::FromString("${message}")));
  json->SetIncludeEventProperties(true);
  jsonTarget->SetLayout(json);
  jsonTarget->Initialize(nullptr);

  auto xmlTarget = std::make_shared<ProbeTarget>("xml");
  auto xml = std::make_shared<XmlLayout>();
  xml->AddAttribute(std::make_shared<XmlAttribute>("level", Layout::FromString("${level}")));
  xml->SetElementValue(Layout::FromString("${message}"));
  xml->SetIncludeEventProperties(true);
  xmlTarget->SetLayout(xml);
  xmlTarget->Initialize(nullptr);

  for (const auto& event : events) {
    jsonTarget->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(event, nullptr));
    xmlTarget->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(event, nullptr));
  }
  const std::vector<std::string> jsonLines = jsonTarget->Lines();
  const std::vector<std::string> xmlLines = xmlTarget->Lines();
  ASSERT_EQ(jsonLines.size(), hostile.size());
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    const std::string& line = jsonLines[i];
    // Checking accept before parse turns malformed output into a failure that shows the line,
    // instead of an exception from parse.
    ASSERT_TRUE(nlohmann::json::accept(line)) << line;
    const nlohmann::json parsed = nlohmann::json::parse(line);
    // Each text must read back as the original, with every ill-formed UTF-8 sequence replaced by
    // U+FFFD.
    EXPECT_EQ(parsed["message"], Repaired(hostile[i])) << line;
    EXPECT_EQ(parsed["p"], Repaired(hostile[i])) << line;
    EXPECT_EQ(parsed[Repaired(hostile[i])], 1) << line;
    EXPECT_EQ(parsed["level"], "Warn");
  }
  const nlohmann::json read = ReadXml(xmlLines);
  ASSERT_EQ(read.size(), hostile.size());
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    ASSERT_TRUE(read[i]["ok"].get<bool>()) << read[i] << "\n" << xmlLines[i];
    const nlohmann::json& tree = read[i]["tree"];
    // The root's text is the message. children[0] is the "p" element, with the text as its
    // content, and children[1] is the property named by the text, whose key attribute gets
    // attribute normalisation.
    EXPECT_EQ(tree["text"], XmlVisible(hostile[i], false));
    EXPECT_EQ(tree["children"][0]["text"], XmlVisible(hostile[i], false));
    EXPECT_EQ(tree["children"][1]["attrib"]["key"], XmlVisible(hostile[i], true));
  }
}

TEST(StructuredLayouts, SeededRandomHostileTextReadsBack) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "the XML reader needs /usr/bin/python3";
  // A fixed seed gives the same 200 events on every run, so any failure can be replayed.
  std::mt19937 random(20241215);
  auto json = std::make_shared<JsonLayout>();
  json->AddAttribute(std::make_shared<JsonAttribute>("message", Layout::FromString("${message}")));
  auto typed = std::make_shared<JsonAttribute>("typed", Layout::FromString("${message}"));
  // An attribute with a string ValueType must read back identical to the untyped one.
  typed->SetValueType(&Platform::TypeOf<std::string>());
  json->AddAttribute(typed);
  json->SetIncludeEventProperties(true);
  // The test expects the one-level "nested" dictionary to be rendered in full under this limit.
  json->SetMaxRecursionLimit(3);

  auto xml = std::make_shared<XmlLayout>();
  xml->AddAttribute(std::make_shared<XmlAttribute>("msg", Layout::FromString("${message}")));
  auto xmlTyped = std::make_shared<XmlAttribute>("typed", Layout::FromString("${message}"));
  xmlTyped->SetValueType(&Platform::TypeOf<std::string>());
  xml->AddAttribute(xmlTyped);
  xml->SetElementValue(Layout::FromString("${message}"));
  xml->SetIncludeEventProperties(true);

  auto csv = std::make_shared<CsvLayout>();
  csv->SetDelimiter(Inkwell::Layouts::CsvColumnDelimiterMode::Comma);
  csv->AddColumn(std::make_shared<Inkwell::Layouts::CsvColumn>("m", Layout::FromString("${message}")));
  csv->AddColumn(std::make_shared<Inkwell::Layouts::CsvColumn>("l", Layout::FromString("${level}")));
  csv->AddColumn(std::make_shared<Inkwell::Layouts::CsvColumn>("m2", Layout::FromString("${message}")));

  std::vector<std::string> messages;
  std::vector<std::string> xmlDocuments;
  std::vector<std::vector<std::pair<std::string, std::string>>> allProperties;
  for (int round = 0; round < 200; ++round) {
    const std::string message = HostileText(random);
    std::vector<std::pair<std::string, std::string>> properties;
    auto event = EventWith(message, {});
    auto nested = std::make_shared<Platform::ValueDictionary>();
    for (int p = 0; p < 3; ++p) {
      // The index suffix keeps an event's three names distinct, because their last characters
      // differ even when the random pieces repeat.
      std::string name = HostileText(random, 3) + std::to_string(p);
      std::string value = HostileText(random);
      properties.emplace_back(name, value);
      event->Properties()->Set(name, value);
      // Each property also goes into "nested", so the dictionary holds the same three values.
      nested->Set(name, value);
    }
    event->Properties()->Set("nested", Value(nested));
    messages.push_back(message);
    allProperties.push_back(properties);

    const std::string line = json->Render(*event);
    ASSERT_TRUE(nlohmann::json::accept(line)) << line;
    const nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["message"], Repaired(message));
    EXPECT_EQ(parsed["typed"], Repaired(message));
    for (const auto& [name, value] : properties) {
      EXPECT_EQ(parsed[Repaired(name)], Repaired(value)) << line;
      // Dictionary keys are sanitised: only letters, digits and '_' remain.
      bool found = false;
      // Nested keys are sanitised, so they cannot be looked up by their original names; the test
      // searches the dictionary's values instead.
      for (const auto& [key, nestedValue] : parsed["nested"].items()) found = found || nestedValue == Repaired(value);
      EXPECT_TRUE(found) << line;
    }

    xmlDocuments.push_back(xml->Render(*event));

    // Under both quoting modes, SplitCsv must recover exactly three fields holding the original
    // bytes, unrepaired. CSV output therefore changes the text only by quoting.
    for (auto quoting : {Inkwell::Layouts::CsvQuotingMode::Auto, Inkwell::Layouts::CsvQuotingMode::All}) {
      csv->SetQuoting(quoting);
      const std::vector<std::string> fields = SplitCsv(csv->Render(*event), ',');
      ASSERT_EQ(fields.size(), 3u) << csv->Render(*event);
      EXPECT_EQ(fields[0], message);
      EXPECT_EQ(fields[1], "Warn");
      EXPECT_EQ(fields[2], message);
    }
  }

  // All 200 XML documents are read back in one script run, after rendering.
  const nlohmann::json read = ReadXml(xmlDocuments);
  ASSERT_EQ(read.size(), xmlDocuments.size());
  for (std::size_t i = 0; i < xmlDocuments.size(); ++i) {
    ASSERT_TRUE(read[i]["ok"].get<bool>()) << read[i] << "\n" << xmlDocuments[i];
    const nlohmann::json& tree = read[i]["tree"];
    EXPECT_EQ(tree["attrib"]["msg"], XmlVisible(messages[i], true));
    EXPECT_EQ(tree["attrib"]["typed"], XmlVisible(messages[i], true));
    EXPECT_EQ(tree["text"], XmlVisible(messages[i], false));
    const nlohmann::json& children = tree["children"];
    // Four children: the three random properties in insertion order, then "nested".
    ASSERT_EQ(children.size(), 4u) << xmlDocuments[i];
    for (std::size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(children[p]["attrib"]["key"], XmlVisible(allProperties[i][p].first, true));
      EXPECT_EQ(children[p]["text"], XmlVisible(allProperties[i][p].second, false));
    }
  }
}

using Options = std::vector<std::pair<std::string, std::string>>;

// Events whose properties hold text that breaks careless writers, and a nested dictionary.
std::vector<std::shared_ptr<LogEventInfo>> OddEvents() {
  // Both events share one dictionary nested two levels deep. The second event has an empty
  // message, an empty and a blank value, and a name that starts with a digit.
  auto nested = std::make_shared<Platform::ValueDictionary>();
  nested->Set("in \"1\"", "a<b>&c");
  auto inner = std::make_shared<Platform::ValueDictionary>();
  inner->Set("x", 1);
  nested->Set("deeper", Value(inner));
  return {EventWith("plain", {{"user", "alice & <bob>"}, {"n\"<>&\t\\", "v\x01\"'"}, {"nested", Value(nested)}}),
          EventWith("", {{"user", ""}, {"1st", " "}, {"nested", Value(nested)}})};
}

TEST(StructuredLayouts, OddOptionValuesStillGiveJsonThatReadsBack) {
  struct Case {
    std::string label;
    Options layout;
    std::vector<Options> attributes;
  };
  const std::vector<Case> cases{
      {"defaults", {}, {{{"name", "message"}, {"layout", "${message}"}}}},
      {"indented", {{"indentJson", "true"}}, {{{"name", "message"}, {"layout", "${message}"}}}},
      {"spaced", {{"suppressSpaces", "false"}, {"renderEmptyObject", "true"}}, {{{"name", "m"}, {"layout", "${message}"}}}},
      {"raw nothing, included",
       {},
       {{{"name", "raw"}, {"layout", "${event-properties:none}"}, {"encode", "false"}, {"includeEmptyValue", "true"}}}},
      {"raw blank", {}, {{{"name", "raw"}, {"layout", " "}, {"encode", "false"}}}},
      {"raw blank, included, indented",
       {{"indentJson", "true"}},
       {{{"name", "raw"}, {"layout", " \t "}, {"encode", "false"}, {"includeEmptyValue", "true"}}}},
      {"typed nothing, included",
       {},
       {{{"name", "t"}, {"layout", "${event-properties:none}"}, {"valueType", "System.Int32"}, {"includeEmptyValue", "true"}}}},
      {"odd names",
       {},
       {{{"name", " \"q\" \\ \t é "}, {"layout", "${message}"}, {"escapeUnicode", "true"}}, {{"name", "1"}, {"layout", "1"}}}},
      {"recursion below zero", {{"maxRecursionLimit", "-1"}}, {}},
      {"recursion deep", {{"maxRecursionLimit", "50"}, {"suppressSpaces", "false"}}, {}},
      {"empty properties left out", {{"excludeEmptyProperties", "true"}, {"excludeProperties", " ,,user"}}, {}},
  };
  const auto events = OddEvents();
  // Each case gets a fresh layout with event properties on, then its own options and attributes.
  // Both odd events must render to JSON that parses.
  for (const Case& c : cases) {
    auto json = std::dynamic_pointer_cast<JsonLayout>(CreateLayout("JsonLayout"));
    SetOption(*json, "includeEventProperties", "true");
    for (const auto& [name, text] : c.layout) SetOption(*json, name, text);
    for (const Options& attribute : c.attributes) json->AddAttribute(CreateItem<JsonAttribute>(attribute));
    for (const auto& event : events) {
      const std::string line = json->Render(*event);
      ASSERT_TRUE(nlohmann::json::accept(line)) << c.label << ": " << line;
      const nlohmann::json parsed = nlohmann::json::parse(line);
      // Only cases without layout options check that "user" reads back as its text; in "empty
      // properties left out", "user" is excluded by name.
      if (c.layout.empty()) {
        Value user;
        ASSERT_TRUE(event->Properties()->TryGetValue(Value("user"), user));
        EXPECT_EQ(parsed["user"], user.ToString()) << c.label << ": " << line;
      }
      // In the two "raw ... included" cases, an unencoded attribute whose layout gives nothing or
      // only blanks still has includeEmptyValue set. It must then appear, as JSON null. Its first
      // option is always "name".
      if (c.label.starts_with("raw") && c.label.find("included") != std::string::npos) {
        const std::string name = c.attributes[0][0].second;
        ASSERT_TRUE(parsed.contains(name)) << c.label << ": " << line;
        EXPECT_TRUE(parsed[name].is_null()) << c.label << ": " << line;
      }
    }
  }
}

TEST(StructuredLayouts, OddOptionValuesStillGiveXmlThatReadsBack) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "the XML reader needs /usr/bin/python3";
  struct Case {
    std::string label;
    Options layout;
    // The names the property elements carry their name and value in ("" for none: the value is the
    // element's text).
    std::string key, value;
  };
  // Key and value are the attribute names expected after the layout sanitises the option. Spaces
  // inside become '_' and outer spaces are trimmed, marks become '_', and a leading digit gets a
  // '_' prefix ("1" gives "_1"). A blank key gives no key attribute, and a value named like the
  // key leaves the value as element text.
  const std::vector<Case> cases{
      {"defaults", {}, "key", ""},
      {"key with a space", {{"propertiesElementKeyAttribute", "a b"}}, "a_b", ""},
      {"value with spaces", {{"propertiesElementValueAttribute", " v w "}}, "key", "v_w"},
      {"blank key", {{"propertiesElementKeyAttribute", "  "}}, "", ""},
      {"digits and marks", {{"propertiesElementKeyAttribute", "1"}, {"propertiesElementValueAttribute", "<v>"}}, "_1", "_v_"},
      {"value named like the key", {{"propertiesElementKeyAttribute", "k"}, {"propertiesElementValueAttribute", "k"}}, "k", ""},
      {"format with a space", {{"propertiesElementName", "p {0}"}}, "key", ""},
      {"indented, odd item name",
       {{"indentXml", "true"}, {"propertiesCollectionItemName", "i j"}, {"maxRecursionLimit", "3"}},
       "key",
       ""},
      {"odd element name", {{"elementName", " 9 lives&more "}, {"includeEmptyValue", "true"}}, "key", ""},
      {"recursion below zero", {{"maxRecursionLimit", "-1"}}, "key", ""},
  };
  const auto events = OddEvents();
  std::vector<std::string> documents;
  for (const Case& c : cases) {
    auto xml = std::dynamic_pointer_cast<XmlLayout>(CreateLayout("XmlLayout"));
    SetOption(*xml, "includeEventProperties", "true");
    for (const auto& [name, text] : c.layout) SetOption(*xml, name, text);
    xml->AddAttribute(CreateItem<XmlAttribute>({{"name", "level"}, {"layout", "${level}"}}));
    // Two documents per case, in case order. The readback loop below walks cases and events in the
    // same order with a running index.
    for (const auto& event : events) documents.push_back(xml->Render(*event));
  }
  const nlohmann::json read = ReadXml(documents);
  ASSERT_EQ(read.size(), documents.size());
  std::size_t document = 0;
  for (const Case& c : cases) {
    for (const auto& event : events) {
      const std::string& text = documents[document];
      const nlohmann::json& result = read[document++];
      ASSERT_TRUE(result["ok"].get<bool>()) << c.label << ": " << result << "\n" << text;
      const nlohmann::json& children = result["tree"]["children"];
      // The two text properties come first, in order.
      std::size_t child = 0;
      auto enumerator = event->Properties()->GetEnumerator();
      // Walks the event's properties in stored order and checks only the first two, which hold
      // text; the third, "nested", is a dictionary.
      while (enumerator.MoveNext() && child < 2) {
        const auto parameter = enumerator.CurrentParameter();
        ASSERT_LT(child, children.size()) << c.label << ": " << text;
        const nlohmann::json& element = children[child++];
        // With a blank key option there is no key attribute to check.
        if (!c.key.empty()) {
          EXPECT_EQ(element["attrib"][c.key], XmlVisible(parameter.Name(), true)) << c.label;
        }
        const std::string value = parameter.Value().ToString();
        // With no value attribute, the value is the element's content; otherwise it sits in the
        // named attribute and gets attribute normalisation.
        if (c.value.empty()) {
          EXPECT_EQ(element["text"], XmlVisible(value, false)) << c.label << ": " << text;
        } else {
          EXPECT_EQ(element["attrib"][c.value], XmlVisible(value, true)) << c.label << ": " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace TestSupport::StructuredLayoutTests
