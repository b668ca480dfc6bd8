/*
 * Tests turn XML text into configuration element trees and check how ValidatedConfigurationElement
 * and LoggingConfigurationElementExtensions read them. Parse builds a parser element from a
 * string, and Dump flattens any element into one line, so a whole tree is compared in one
 * expectation. Validation keeps the first of several keys that are equal ignoring case, and logs
 * each skipped duplicate at Debug. Depending on its flag, or on the factory's and the global throw
 * settings, it either throws the gathered problems or only logs them. Tests that change global
 * LogManager settings hold a ScopedLogManagerReset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/ILoggingConfigurationElement.h"
#include "logging/config/ValidatedConfigurationElement.h"
#include "logging/config/XmlParser.h"
#include "logging/config/XmlParserConfigurationElement.h"
#include "platform/Exception.h"
#include "platform/TextReader.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"

namespace {

using Inkwell::InkwellConfigurationException;
using Inkwell::Config::ILoggingConfigurationElement;
using Inkwell::Config::LoggingConfigurationElementExtensions;
using Inkwell::Config::LoggingConfigurationElementPtr;
using Inkwell::Config::ValidatedConfigurationElement;
using Inkwell::Config::XmlParser;
using Inkwell::Config::XmlParserConfigurationElement;

// The reader and parser live only for this call. The loaded document is handed to the element.
LoggingConfigurationElementPtr Parse(const std::string& xml) {
  Platform::StringReader reader(xml);
  XmlParser parser(reader);
  return std::make_shared<XmlParserConfigurationElement>(parser.LoadDocument(), false);
}

// name, then ` key='value'` per value, then the children in braces.
std::string Dump(ILoggingConfigurationElement& element) {
  std::string out = element.Name();
  for (const auto& [key, value] : element.Values()) out += " " + key + "='" + value.value_or("<none>") + "'";
  if (element.ChildCount() > 0) {
    out += " {";
    bool first = true;
    for (const auto& child : element.Children()) {
      // Recursion nests each child's own braces, for example "target {layout type='Simple'}".
      out += (first ? "" : ", ") + Dump(*child);
      first = false;
    }
    out += "}";
  }
  return out;
}

TEST(XmlParserConfigurationElement, TreesFromXml) {
  struct Case {
    const char* xml;
    const char* dump;
  };
  const Case cases[] = {
      // Schema bookkeeping leaves the root; a prefixed name loses its prefix everywhere.
      {"<inkwell xmlns='urn:a' xmlns:xsi='urn:b' xsi:schemaLocation='x' schemaLocation='y' a:throwExceptions='true'>"
       "<targets><target xsi:type='File' name='f'/></targets></inkwell>",
       "inkwell throwExceptions='true' {targets {target type='File' name='f'}}"},
      // A child inkwell of the root is cleaned up too; deeper elements keep xmlns.
      {"<configuration><x:inkwell xmlns='urn:a' k='v'><targets xmlns='urn:a'/></x:inkwell></configuration>",
       "configuration {inkwell k='v' {targets xmlns='urn:a'}}"},
      // A text-only child is a value after the attributes; with an attribute it stays an element.
      {"<target name='t'><layout>${message}</layout><fileName>a.log</fileName></target>",
       "target name='t' layout='${message}' fileName='a.log'"},
      {"<target><layout type='Simple'>${message}</layout></target>", "target {layout type='Simple'}"},
      // An element with absent text is an element; an empty text (a comment) is a value.
      {"<target><a/><b><!-- c --></b></target>", "target b='' {a}"},
      {"<target><p:layout>x</p:layout></target>", "target layout='x'"},
  };
  // The streamed XML names the failing case, because every case shares one loop.
  for (const Case& test : cases) {
    EXPECT_EQ(Dump(*Parse(test.xml)), test.dump) << test.xml;
  }
}

TEST(ValidatedConfigurationElement, FirstValueWinsAndProblemsAreLoggedOrThrownTogether) {
  TestSupport::ScopedLogManagerReset reset;
  // The three spellings of name differ only in letter case, so validation treats them as one key
  // and keeps 'a'.
  const std::string xml = "<target name='a' NAME='b' Name='c' layout='x'/>";

  {
    // Debug level is needed because skipped duplicates are logged only at Debug.
    TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
    auto factory = std::make_shared<Inkwell::LogFactory>();
    // A fresh factory leaves the throw settings unset, so the duplicates are logged and the
    // element is still built.
    auto element = ValidatedConfigurationElement::Create(Parse(xml), factory.get());
    EXPECT_EQ(Dump(*element), "target name='a' layout='x'");
    // The lookup also ignores case: "NAME" finds the kept value 'a'.
    EXPECT_EQ(LoggingConfigurationElementExtensions::GetOptionalValue(*element, "NAME", std::nullopt), "a");
    EXPECT_TRUE(log.Contains("Debug Skipping Duplicate value for 'target'. PropertyName=NAME. Skips Value=b. "
                             "Existing Value=a"));
  }
  // With ThrowConfigExceptions set, both duplicate problems come out in one exception, joined by
  // "\r\n", in the order the keys appear.
  auto factory = std::make_shared<Inkwell::LogFactory>();
  factory->SetThrowConfigExceptions(true);
  try {
    ValidatedConfigurationElement::Create(Parse(xml), factory.get());
    FAIL() << "expected the duplicates to be thrown";
  } catch (const InkwellConfigurationException& error) {
    EXPECT_EQ(error.Message(),
              "Duplicate value for 'target'. PropertyName=NAME. Skips Value=b. Existing Value=a\r\n"
              "Duplicate value for 'target'. PropertyName=Name. Skips Value=c. Existing Value=a");
  }
  // ThrowExceptions counts while ThrowConfigExceptions is unset, and the global factory's too.
  factory->SetThrowConfigExceptions(std::nullopt);
  factory->SetThrowExceptions(true);
  EXPECT_THROW(ValidatedConfigurationElement::Create(Parse(xml), factory.get()), InkwellConfigurationException);
  factory->SetThrowExceptions(false);
  // The factory's own ThrowExceptions is cleared first, so only the global LogManager setting can
  // cause this throw.
  Inkwell::LogManager::SetThrowConfigExceptions(true);
  EXPECT_THROW(ValidatedConfigurationElement::Create(Parse(xml), factory.get()), InkwellConfigurationException);
}

// A key repeated after a long value: each problem quotes the values cut as the internal log cuts a
// long message, and the problems one element keeps to throw stop at that length too, so that the
// repeats cannot multiply the long value (the internal log still gets every problem).
TEST(ValidatedConfigurationElement, RepeatedKeysAfterALongValueKeepTheirProblemsShort) {
  // 256 KiB is 262144 characters. The 100 empty repeats each raise a problem that quotes this long
  // existing value.
  std::string xml = "<target name='" + std::string(256 * 1024, 'v') + "'";
  for (int i = 0; i < 100; ++i) xml += " name=''";
  xml += "/>";
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
  try {
    // Constructed with true, the element throws its problems itself, without any factory.
    ValidatedConfigurationElement(Parse(xml), true);
    FAIL() << "expected the duplicates to be thrown";
  } catch (const InkwellConfigurationException& error) {
    // The quoted value is cut to 64*1024-64 = 65472 characters; 262144 - 65472 leaves the reported
    // 196672. Only the first problem is kept in full, and the other 99 are counted.
    const std::string expected = "Duplicate value for 'target'. PropertyName=name. Skips Value=. Existing Value=" +
                                 std::string(64 * 1024 - 64, 'v') + "...(196672 more characters)\r\n" +
                                 "...(99 more problems)";
    // Plain == is used so that a failure prints only the size, not some 65 KB of text.
    EXPECT_TRUE(error.Message() == expected) << error.Message().size() << " characters";
  }
  std::size_t skipped = 0;
  // Counts the log lines rather than matching one line, to show that each of the 100 duplicates
  // was logged even though the exception summarised them.
  for (const std::string& line : log.Lines()) skipped += line.find("Debug Skipping Duplicate value for 'target'.") != std::string::npos;
  EXPECT_EQ(skipped, 100u);
}

TEST(ValidatedConfigurationElement, ChildrenAreCheckedWhenReachedAndKeptOnceWalked) {
  // Validation with throwing turned on. The second target repeats name as NAME.
  auto root = std::make_shared<ValidatedConfigurationElement>(
      Parse("<targets><target name='a'/><target name='b' NAME='c'/><target name='d'/></targets>"), true);
  std::vector<std::string> handled;
  try {
    // Children are validated as the walk reaches them: 'a' is stored, and then the second child
    // throws before its value is read.
    for (const auto& child : root->Children()) handled.push_back(*child->Values().front().second);
    FAIL() << "expected the second child to throw";
  } catch (const InkwellConfigurationException& error) {
    EXPECT_EQ(error.Message(), "Duplicate value for 'target'. PropertyName=NAME. Skips Value=c. Existing Value=b");
  }
  // Only the children before the faulty one were handled.
  EXPECT_EQ(handled, std::vector<std::string>{"a"});

  // With false, nothing is thrown. The padded value ' v ' is only there to have some content.
  auto relaxed = std::make_shared<ValidatedConfigurationElement>(Parse("<targets><a k=' v '/><b/></targets>"), false);
  // Takes the first child before any walk, to show that the walk later returns the same object.
  const auto first = relaxed->ChildAt(0);
  std::vector<LoggingConfigurationElementPtr> walked(relaxed->Children().begin(), relaxed->Children().end());
  // Equal pointers show that a validated child is made once and then kept.
  EXPECT_EQ(walked.front(), first);
  EXPECT_EQ(relaxed->ChildAt(1), walked.back());
}

TEST(ValidatedConfigurationElement, NamelessValuesAndTrimmedKeys) {
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
  // Parser elements never have blank keys; a test element does.
  class Element final : public ILoggingConfigurationElement {
   public:
    // A hand-made element, because the XML parser never produces the padded name or the blank key
    // that this test needs.
    const std::string& Name() const override { return name_; }
    const std::vector<ValuePair>& Values() const override { return values_; }
    std::size_t ChildCount() const override { return 0; }
    LoggingConfigurationElementPtr ChildAt(std::size_t) override { return nullptr; }
    std::string name_ = " rule ";
    // The blank key, the padded " level " with no value, and "LEVEL" give one skipped nameless
    // value, one trimmed key and one duplicate.
    std::vector<ValuePair> values_{{" ", "x"}, {" level ", std::nullopt}, {"LEVEL", "Info"}};
  };
  // False means problems are only logged, so the blank key and the duplicate do not throw.
  ValidatedConfigurationElement element(std::make_shared<Element>(), false);
  // The name is trimmed by validation, and ToString shows that same trimmed name.
  EXPECT_EQ(element.Name(), "rule");
  EXPECT_EQ(element.ToString(), "rule");
  EXPECT_TRUE(log.Contains("Debug Skipping Invalid property for 'rule' without name. Value=x"));
  // One pair is left: the blank key was dropped and "LEVEL" lost to the earlier " level ".
  ASSERT_EQ(element.Values().size(), 1u);
  EXPECT_EQ(element.Values().front().first, "level");
  // The first pair of a key decides, also when it holds no value.
  EXPECT_EQ(element.GetOptionalValue("Level", "dflt"), std::nullopt);
  Element raw;
  // Read through the unvalidated element, the same lookup gives the default instead of the empty
  // result the validated element gave.
  EXPECT_EQ(LoggingConfigurationElementExtensions::GetOptionalValue(raw, " level ", "dflt"), "dflt");
}

TEST(LoggingConfigurationElementExtensions, NamesRequiredValuesAndTypes) {
  auto element = Parse("<rules><logger name='*' blank=' ' type='ns:File ' /></rules>");
  // Name matching ignores case, and a null element never matches.
  EXPECT_TRUE(LoggingConfigurationElementExtensions::MatchesName(element.get(), "RULES"));
  EXPECT_FALSE(LoggingConfigurationElementExtensions::MatchesName(nullptr, "rules"));
  // The assertion passes when any one of the listed names matches.
  EXPECT_NO_THROW(LoggingConfigurationElementExtensions::AssertName(element.get(), {"targets", "rules"}));
  try {
    LoggingConfigurationElementExtensions::AssertName(element.get(), {"targets", "appenders"});
    FAIL() << "expected the name assertion to fail";
  } catch (const Platform::InvalidOperationException& error) {
    // On failure, the expected names are joined with '|' in the order they were given.
    EXPECT_EQ(error.Message(), "Assertion failed. Expected element name 'targets|appenders', actual: 'rules'.");
  }

  auto logger = element->ChildAt(0);
  struct RequiredCase {
    const char* key;
    const char* message;
  };
  // A missing key and a whitespace-only value are both refused, with different messages that name
  // the element and the section.
  for (const RequiredCase& test : {RequiredCase{"missing", "Expected missing on logger in rules"},
                                   RequiredCase{"blank", "Expected non-empty blank on logger in rules"}}) {
    try {
      LoggingConfigurationElementExtensions::GetRequiredValue(*logger, test.key, "rules");
      FAIL() << test.key;
    } catch (const InkwellConfigurationException& error) {
      EXPECT_EQ(error.Message(), test.message);
    }
  }
  // 'ns:File ' loses its prefix and its trailing space.
  EXPECT_EQ(LoggingConfigurationElementExtensions::GetConfigItemTypeAttribute(*logger), "File");
  EXPECT_EQ(LoggingConfigurationElementExtensions::GetConfigItemTypeAttribute(*element), "");
  EXPECT_THROW(LoggingConfigurationElementExtensions::GetConfigItemTypeAttribute(*element, "targets"),
               InkwellConfigurationException);
  // The filter name is not trimmed, so " LOGGER" matches nothing. Letter case alone does not
  // matter, as "Logger" shows.
  EXPECT_EQ(LoggingConfigurationElementExtensions::FilterChildren(*element, " LOGGER").size(), 0u);
  EXPECT_EQ(LoggingConfigurationElementExtensions::FilterChildren(*element, "Logger").size(), 1u);
  EXPECT_EQ(LoggingConfigurationElementExtensions::StripOptionalNamespacePrefix(std::nullopt), "");
  // Only the part before the first colon is removed.
  EXPECT_EQ(LoggingConfigurationElementExtensions::StripOptionalNamespacePrefix("a:b:c"), "b:c");
}

TEST(LoggingConfigurationElementExtensions, BooleanValues) {
  TestSupport::ScopedLogManagerReset reset;
  // The values cover padded text, letter case, an empty value, a word that is not a boolean, and a
  // digit.
  auto element = Parse("<x a=' TRUE ' b='False' c='' d='YES' e='1'/>");
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
  // ' TRUE ' is trimmed and read ignoring case.
  EXPECT_TRUE(LoggingConfigurationElementExtensions::GetOptionalBooleanValue(*element, "a", false));
  EXPECT_FALSE(LoggingConfigurationElementExtensions::GetOptionalBooleanValue(*element, "b", true));
  // An empty value gives the default, just as a missing key does.
  EXPECT_TRUE(LoggingConfigurationElementExtensions::GetOptionalBooleanValue(*element, "c", true));
  EXPECT_TRUE(LoggingConfigurationElementExtensions::GetOptionalBooleanValue(*element, "missing", true));
  // 'YES' is not accepted. The error is logged and the default, false here, is returned.
  EXPECT_FALSE(LoggingConfigurationElementExtensions::GetOptionalBooleanValue(*element, "d", false));
  EXPECT_TRUE(log.Contains("Error 'd' hasn't a valid boolean value 'YES'. False will be used"));
  EXPECT_TRUE(LoggingConfigurationElementExtensions::GetOptionalBooleanValue(*element, "e", true));

  // With the global setting on, the same bad value throws. The message names the default that
  // would have been used, and the parse failure is kept as the inner exception.
  Inkwell::LogManager::SetThrowConfigExceptions(true);
  try {
    LoggingConfigurationElementExtensions::GetOptionalBooleanValue(*element, "d", true);
    FAIL() << "expected the policy to throw";
  } catch (const InkwellConfigurationException& error) {
    EXPECT_EQ(error.Message(), "'d' hasn't a valid boolean value 'YES'. True will be used");
    EXPECT_TRUE(error.InnerException());
  }
}

}  // namespace
