/*
 * Tests the configuration parser end to end. Each test writes inline XML, parses it with XmlParser
 * into an XmlParserConfigurationElement root, and passes that root to LoadConfig on a fresh
 * LoggingConfigurationParser. It then checks the log factory's settings, the configuration's
 * variables, rules and named targets, or the captured internal log. The fixture keeps one factory
 * and one item registry for all loads of a test, so a setting one Load applies (such as the throw
 * policy) is still in place for the next Load unless the test clears it. Problem turns thrown
 * configuration errors into their message text so case tables can compare exact strings, and
 * Levels and Describe flatten rules and target chains into short strings for the same purpose.
 */
#include "logging/config/LoggingConfigurationParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/DynamicLevelFilters.h"
#include "logging/config/LoggingRule.h"
#include "logging/config/XmlParser.h"
#include "logging/config/XmlParserConfigurationElement.h"
#include "logging/filters/Filter.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/CompoundTargetBase.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "logging/time/TimeSource.h"
#include "platform/TextReader.h"
#include "testing/ConfigParserFixtures.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::InkwellConfigurationException;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfigurationParser;
using Inkwell::Config::LoggingRule;
using Inkwell::Targets::Target;
using TestSupport::ConfigParser::ListLayout;
using TestSupport::ConfigParser::RecordingTarget;
using Inkwell::Targets::Wrappers::CompoundTargetBase;
using Inkwell::Targets::Wrappers::WrapperTargetBase;

// Joins the rule's enabled levels with commas and no spaces, in the order Levels() gives them:
// Info and Error give "Info,Error". A rule with no static levels gives the empty string, which
// RuleLevels expects for a level taken from a variable.
std::string Levels(const LoggingRule& rule) {
  std::string text;
  for (const LogLevel& level : rule.Levels()) text += (text.empty() ? "" : ",") + level.ToString();
  return text;
}

// "Class(name)", a wrapper followed by "->" and its inner target, a group by its targets in brackets.
std::string Describe(const std::shared_ptr<Target>& target) {
  // A missing target prints as "null", which is how a wrapper whose inner target was never
  // assigned appears (see 'early' in WrappersAndGroups).
  if (!target) return "null";
  std::string text = std::string(target->GetType().Name()) + "(" + target->Name() + ")";
  // Recurses into the wrapped target, so a chain reads from the outermost wrapper inward, e.g.
  // "AutoFlushTargetWrapper(c)->AutoFlushTargetWrapper()->RecordingTarget(c_wrapped)". An unnamed
  // target shows empty brackets.
  if (auto wrapper = std::dynamic_pointer_cast<WrapperTargetBase>(target)) text += "->" + Describe(wrapper->WrappedTarget());
  // Checked independently of the wrapper case, so a target that is both a wrapper and a group
  // would get both the arrow part and the bracket part; each member is described recursively.
  if (auto group = std::dynamic_pointer_cast<CompoundTargetBase>(target)) {
    const auto members = group->Targets();
    text += "[";
    for (size_t i = 0; i < members.size(); ++i) text += (i > 0 ? "," : "") + Describe(members[i]);
    text += "]";
  }
  return text;
}

class ConfigurationParser : public testing::Test {
 protected:
  // Every call builds a new parser on the same factory_ and items_. Passing items_ means
  // ConfigurationItemFactory::Default() is not used, so the test aliases (Recording, TestList,
  // AutoFlushWrapper) resolve. It also means a module loaded during one Load stays known in a
  // later one.
  std::shared_ptr<LoggingConfigurationParser> Load(const std::string& xml,
                                                   const std::optional<std::string>& baseDirectory = std::nullopt) {
    Platform::StringReader reader(xml);
    Inkwell::Config::XmlParser parser(reader);
    auto root = std::make_shared<Inkwell::Config::XmlParserConfigurationElement>(parser.LoadDocument(), false);
    auto configuration = std::make_shared<LoggingConfigurationParser>(factory_.get(), items_.get());
    configuration->LoadConfig(root, baseDirectory);
    return configuration;
  }
  // The message of the problem the parse throws when configuration errors are thrown.
  std::string Problem(const std::string& xml) {
    // The policy is set on the factory rather than in the XML, so the first problem in any section
    // throws. It stays set on the fixture's factory, which is why tests set it back to false or
    // nullopt before a later Load that must not throw.
    factory_->SetThrowConfigExceptions(true);
    try {
      Load(xml);
      // Returned when nothing was raised, so a case that unexpectedly passes shows up as a
      // readable string mismatch in EXPECT_EQ.
      return "<no problem>";
    } catch (const std::exception& error) {
      // Catches any std::exception, so a failure that is not an InkwellConfigurationException also
      // surfaces as its message instead of aborting the case table.
      return error.what();
    }
  }
  std::vector<std::string> TargetTexts(const LoggingConfigurationParser& configuration) {
    std::vector<std::string> texts;
    // Only named targets are listed. The expectations below show that an inner named target comes
    // before the wrapper that holds it, and that targets rejected while parsing do not appear.
    for (const auto& target : configuration.ConfiguredNamedTargets()) texts.push_back(Describe(target));
    return texts;
  }

  // Members are destroyed in reverse declaration order, so this member outlives factory_ and
  // items_.
  TestSupport::ScopedLogManagerReset reset_;
  std::shared_ptr<Inkwell::LogFactory> factory_ = std::make_shared<Inkwell::LogFactory>();
  // Owned by the fixture and handed out as a raw pointer, so it outlives every parser a test
  // creates, as the constructor requires.
  std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> items_ = TestSupport::ConfigParser::MakeParserItemFactory();
};

// ---- Root values ----

TEST_F(ConfigurationParser, InternalLogSettingsApplyBeforeOtherRootValues) {
  TestSupport::ScratchFolder folder;
  const std::string logFile = folder.Path() + "/internal.log";
  // The unknown 'bogus' value is written before the internal log settings, yet its warning still
  // lands in the file. This shows the internal log is configured before the remaining root values
  // are checked.
  Load("<inkwell bogus='1' internalLogLevel='Debug' internalLogFile='" + logFile + "' internalLogIncludeTimestamp='false'/>");
  std::ifstream in(logFile);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), testing::HasSubstr("Unrecognized value 'bogus'='1' for element 'inkwell'"));
  // The internal logger is process-wide, so it is reset to keep this log file from affecting later
  // tests.
  Inkwell::InternalLogger::ResetForTesting();
}

TEST_F(ConfigurationParser, RootValuesSetTheFactory) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  // Info is set first so the fallback can be seen: the invalid 'Loud' leaves the threshold at
  // Info, and the message names Info as the fallback.
  factory_->SetGlobalThreshold(LogLevel::Info);
  // An empty throwConfigExceptions leaves the factory setting unset (nullopt), not false.
  Load("<inkwell globalThreshold='Loud' throwConfigExceptions='' autoShutdown='false' keepVariablesOnReload='true'/>");
  EXPECT_EQ(factory_->GlobalThreshold(), LogLevel::Info);
  EXPECT_TRUE(log.Contains("Property 'globalThreshold' assigned invalid LogLevel value 'Loud'. Fallback to 'Info'"));
  EXPECT_EQ(factory_->ThrowConfigExceptions(), std::nullopt);
  EXPECT_FALSE(factory_->AutoShutdown());
  EXPECT_TRUE(factory_->KeepVariablesOnReload());

  Load("<inkwell throwConfigExceptions='yes' globalThreshold='warn'/>");
  // 'yes' is not a valid boolean, so the default false is used and stored, giving an explicit
  // false rather than nullopt.
  EXPECT_EQ(factory_->ThrowConfigExceptions(), false);
  EXPECT_EQ(factory_->GlobalThreshold(), LogLevel::Warn);
  EXPECT_TRUE(log.Contains("'ThrowConfigExceptions' hasn't a valid boolean value 'yes'. False will be used"));
  // Cleared so that only the root's throwExceptions value decides whether the next load throws.
  factory_->SetThrowConfigExceptions(std::nullopt);

  // ThrowExceptions comes first, so the problem of a value written before it is thrown.
  EXPECT_THROW(Load("<inkwell autoShutdown='maybe' throwExceptions='true'/>"), InkwellConfigurationException);
}

// The root's values are checked once: a duplicate is logged once and, when configuration errors
// are thrown (set before or by the root itself), thrown after the valid values were applied.
TEST_F(ConfigurationParser, TheRootIsCheckedOnceAndWhatIsValidApplies) {
  // The second attribute differs from the first only in letter case. Root values are matched
  // ignoring case, so it is reported as a duplicate and skipped, and Warn is kept.
  const std::string duplicate = "Duplicate value for 'inkwell'. PropertyName=GlobalThreshold. Skips Value=Off. Existing Value=Warn";
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  Load("<inkwell globalThreshold='Warn' GlobalThreshold='Off' autoShutdown='false'/>");
  EXPECT_EQ(factory_->GlobalThreshold(), LogLevel::Warn);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
              return line.find(duplicate) != std::string::npos;
            }),
            1);

  for (const std::string policy : {"", " throwConfigExceptions='true'"}) {
    SCOPED_TRACE(policy);
    // A new factory for each round keeps the previous round's throw setting and applied values out
    // of this round.
    factory_ = std::make_shared<Inkwell::LogFactory>();
    if (policy.empty()) factory_->SetThrowConfigExceptions(true);
    try {
      Load("<inkwell" + policy + " globalThreshold='Warn' GlobalThreshold='Off' autoShutdown='false'/>");
      // Reached only when Load returns normally, which would mean the duplicate was not thrown.
      ADD_FAILURE() << "nothing thrown";
    } catch (const InkwellConfigurationException& error) {
      EXPECT_EQ(error.Message(), duplicate);
    }
    // autoShutdown is written after the duplicate, yet it is already false here. So the duplicate
    // is raised only after the whole root has been applied.
    EXPECT_EQ(factory_->GlobalThreshold(), LogLevel::Warn);
    EXPECT_FALSE(factory_->AutoShutdown());
  }
}

TEST_F(ConfigurationParser, SectionProblems) {
  struct Case {
    const char* xml;
    const char* problem;
  };
  // A variable written directly under the root is reported in section 'variables', the same as one
  // inside a variables element. A blank time type reports an empty section name, and a missing
  // rule target is named by the rule's name or ruleName.
  const Case cases[] = {
      {"<inkwell><bogus/></inkwell>", "Unrecognized element 'bogus' from section 'Inkwell'"},
      {"<inkwell><variable name='a' value='1' extra='2'/></inkwell>",
       "Unrecognized value 'extra'='2' for element 'variable' in section 'variables'"},
      {"<inkwell><variable name='a'/></inkwell>",
       "Property 'value' has blank value, for element 'variable' in section 'variables'"},
      {"<inkwell><variable name=' ' value='x'/></inkwell>",
       "Property 'name' has blank value, for element 'variable' in section 'variables'"},
      {"<inkwell><time type='FastUTC' extra='1'/></inkwell>", "Unrecognized value 'extra'='1' for element 'time'"},
      {"<inkwell><time/></inkwell>", "Property 'type' has blank value, for element 'time' in section ''"},
      {"<inkwell><rules><logger name='*' writeTo='nowhere'/></rules></inkwell>",
       "Target 'nowhere' not found for logging rule: *."},
      {"<inkwell><rules><rule ruleName='r' writeTo='nowhere'/></rules></inkwell>",
       "Target 'nowhere' not found for logging rule: r."},
      {"<inkwell><rules><logger name='*' colour='red'/></rules></inkwell>",
       "Unrecognized value 'colour'='red' for element 'logger' in section 'rules'"},
      {"<inkwell><rules><logger name='*'><rule name='x'/></logger></rules></inkwell>",
       "Unrecognized child element 'rule' for element 'logger' in section 'rules'"},
      {"<inkwell><rules><logger name='*' filterDefaultAction='Sometimes'><filters/></logger></rules></inkwell>",
       "Failed to parse Enum-value to assign property 'FilterDefaultAction'='Sometimes' for logging rule: *."},
      {"<inkwell><extensions><add assembly='NoSuchModule'/></extensions></inkwell>",
       "Error loading extensions: NoSuchModule"},
      {"<inkwell><extensions><add type='No.Such.Type' bogus='1'/></extensions></inkwell>",
       "Unrecognized value 'bogus'='1' for element 'add' in section 'extensions'"},
  };
  for (const Case& test : cases) EXPECT_EQ(Problem(test.xml), test.problem) << test.xml;
}

TEST_F(ConfigurationParser, VariablesAndTimeSource) {
  // Variables are looked up ignoring case ('file' is found as "FILE"). A layout attribute is
  // expanded against earlier variables, so "${dir}" is already replaced. An empty value still
  // yields a SimpleLayout with empty text, and a nested layout child becomes the variable's
  // object.
  auto configuration = Load(
      "<inkwell><variable name='dir' value='/var/log'/><variable name='empty' value=''/>"
      "<variables><variable name='file' layout='${dir}/a.log'/>"
      "<variable name='list'><layout type='TestList'/></variable></variables>"
      "<time type='AccurateUTC'/></inkwell>");
  auto file = std::dynamic_pointer_cast<Inkwell::Layouts::SimpleLayout>(configuration->Variables().Get("FILE"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->OriginalText(), "/var/log/a.log");
  auto empty = std::dynamic_pointer_cast<Inkwell::Layouts::SimpleLayout>(configuration->Variables().Get("empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->OriginalText(), "");
  EXPECT_TRUE(std::dynamic_pointer_cast<ListLayout>(configuration->Variables().Get("list")));
  // The time element replaces the global time source, so it is reset here to keep other tests on
  // the default.
  EXPECT_EQ(Inkwell::Time::TimeSource::Current()->ToString(), "AccurateUTC (time source)");
  Inkwell::Time::TimeSource::ResetForTesting();
}

// ---- Rules ----

TEST_F(ConfigurationParser, RulesAreParsedLastAndSecondRulesSectionGoesInFront) {
  // The first rules child comes before any target, yet its writeTo='a' resolves, because rules are
  // applied after all other children. The second rules child is inserted at the same starting
  // position, so it ends up in front.
  auto configuration = Load(
      "<inkwell><rules><logger name='first' writeTo='a'/></rules>"
      "<targets><target name='a' type='Recording'/></targets>"
      "<rules><logger name='second' writeTo='a'/></rules></inkwell>");
  const auto rules = configuration->LoggingRules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]->LoggerNamePattern(), "second");
  EXPECT_EQ(rules[1]->LoggerNamePattern(), "first");
  EXPECT_EQ(rules[1]->GetTargetsThreadSafe()->size(), 1u);
}

TEST_F(ConfigurationParser, WhichRulesStay) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  auto configuration = Load(
      "<inkwell><rules><logger name='*'/><rule ruleName='named'/><rule final='false'/><rule final='true'/>"
      "<logger name='off' enabled='false'/></rules></inkwell>");
  // Of five rule elements, three stay: a name pattern, a ruleName, and final='true' each keep a
  // rule. The bare final='false' rule is ignored as empty, and enabled='false' drops the 'off'
  // rule.
  const auto rules = configuration->LoggingRules();
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0]->LoggerNamePattern(), "*");
  EXPECT_EQ(rules[1]->RuleName(), "named");
  EXPECT_TRUE(rules[2]->Final());
  EXPECT_TRUE(log.Contains("Debug Logging rule without name or filter or targets is ignored"));
  EXPECT_TRUE(log.Contains("Debug Logging rule  with name pattern `off` is disabled"));
}

TEST_F(ConfigurationParser, RuleLevels) {
  struct Case {
    const char* attributes;
    const char* levels;
    const char* finalMinLevel;
  };
  // levels gives an explicit list; minlevel and maxlevel bound a range over Trace..Fatal.
  // finalMinLevel alone also acts as the minimum, while next to levels it only sets FinalMinLevel.
  // A level from a variable enables no static levels.
  const Case cases[] = {
      {"levels='Info, Error'", "Info,Error", ""},
      {"minlevel='Warn'", "Warn,Error,Fatal", ""},
      {"maxlevel='Debug'", "Trace,Debug", ""},
      {"minlevel='Debug' maxlevel='Info'", "Debug,Info", ""},
      {"finalMinLevel='Warn'", "Warn,Error,Fatal", "Warn"},
      {"levels='Debug' finalMinLevel='Error'", "Debug", "Error"},
      {"level='${var:lvl}'", "", ""},
  };
  for (const Case& test : cases) {
    auto configuration = Load(std::string("<inkwell><rules><logger name='*' ") + test.attributes + "/></rules></inkwell>");
    const auto rules = configuration->LoggingRules();
    ASSERT_EQ(rules.size(), 1u) << test.attributes;
    EXPECT_EQ(Levels(*rules[0]), test.levels) << test.attributes;
    const auto finalMin = rules[0]->FinalMinLevel();
    EXPECT_EQ(finalMin ? finalMin->ToString() : "", test.finalMinLevel) << test.attributes;
  }
  // Level texts the parser treats as dynamic become filters evaluated at log time. The test
  // expects a range filter from minLevel and a list filter from levels, and it counts '{x}' as
  // dynamic too.
  auto dynamic = Load("<inkwell><rules><logger name='*' minLevel='${gdc:lvl}'/><logger name='*' levels='{x}'/></rules></inkwell>");
  EXPECT_TRUE(std::dynamic_pointer_cast<const Inkwell::Config::DynamicRangeLevelFilter>(dynamic->LoggingRules()[0]->LevelFilter()));
  EXPECT_TRUE(std::dynamic_pointer_cast<const Inkwell::Config::DynamicLogLevelFilter>(dynamic->LoggingRules()[1]->LevelFilter()));

  // An unknown level name is no recoverable problem: it ends the parse.
  EXPECT_ANY_THROW(Load("<inkwell><rules><logger name='*' levels='Loud'/></rules></inkwell>"));
}

TEST_F(ConfigurationParser, RuleFiltersAndNestedRules) {
  // The filters element's own defaultAction (Log) overrides the rule's filterDefaultAction
  // (LogFinal). Filters keep document order, and a nested logger is added as a child rule of the
  // outer one.
  auto configuration = Load(
      "<inkwell><targets><target name='a' type='Recording'/></targets><rules>"
      "<logger name='*' writeTo='a' filterDefaultAction='LogFinal'>"
      "<filters defaultAction='Log'><testFilter text='x' action='Ignore'/>"
      "<when condition='level &gt;= LogLevel.Warn' action='Log'/></filters>"
      "<logger name='child' writeTo='a'/></logger></rules></inkwell>");
  const auto rule = configuration->LoggingRules().at(0);
  EXPECT_EQ(rule->FilterDefaultAction(), Inkwell::Filters::FilterResult::Log);
  const auto filters = rule->GetFiltersThreadSafe();
  ASSERT_EQ(filters->size(), 2u);
  EXPECT_EQ(filters->at(0)->GetType().Name(), "TestFilter");
  EXPECT_EQ(filters->at(1)->GetType().Name(), "ConditionBasedFilter");
  EXPECT_EQ(rule->GetChildRulesThreadSafe()->size(), 1u);

  // Only the rule's own attribute gives the default action when the filters element has none.
  auto fallback = Load("<inkwell><rules><logger name='*' filterDefaultAction='LogFinal'><filters/></logger></rules></inkwell>");
  EXPECT_EQ(fallback->LoggingRules().at(0)->FilterDefaultAction(), Inkwell::Filters::FilterResult::LogFinal);

  // A single filter that ignores, combined with default Ignore, lets nothing through. That is a
  // problem when errors are thrown.
  const std::string neverWrites =
      "<inkwell><rules><logger name='*'><filters defaultAction='Ignore'><testFilter text='x' action='Ignore'/>"
      "</filters></logger></rules></inkwell>";
  EXPECT_THAT(Problem(neverWrites), testing::StartsWith("LoggingRule where all filters and FilterDefaultAction=Ignore : "));
  // Problem left the policy on. Turning it off shows that the rule is still kept after the
  // validation message is only logged.
  factory_->SetThrowConfigExceptions(false);
  EXPECT_EQ(Load(neverWrites)->LoggingRules().size(), 1u);
}

// ---- Items ----

TEST_F(ConfigurationParser, TypeWithModuleNameLoadsTheModuleOnlyWhenTheTypeIsUnknown) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  // 'File, SomeAssembly' resolves through the registry's existing File alias, so nothing is
  // loaded. 'OnlyInModule' is unknown, so the module named after the comma is loaded first and the
  // type is looked up again.
  auto configuration = Load(
      "<inkwell><targets><target name='f' type='File, SomeAssembly'/>"
      "<target name='m' type='OnlyInModule, SomeAssembly'/></targets></inkwell>");
  EXPECT_EQ(TargetTexts(*configuration),
            (std::vector<std::string>{"FileTarget(f)", "ModuleTarget(m)"}));
  EXPECT_FALSE(log.Contains("for type: File, SomeAssembly"));
  EXPECT_TRUE(log.Contains("Debug Loading Assembly-Name 'SomeAssembly' for type: OnlyInModule, SomeAssembly"));
  // Once loaded, the short name is known to the registry.
  EXPECT_EQ(TargetTexts(*Load("<inkwell><targets><target name='x' type='OnlyInModule'/></targets></inkwell>")),
            std::vector<std::string>{"ModuleTarget(x)"});

  // A module that cannot be loaded reports the extension error rather than an unknown type.
  // Without a module part, the unknown alias itself is reported.
  EXPECT_EQ(Problem("<inkwell><targets><target name='n' type='Nothing, NoSuchModule'/></targets></inkwell>"),
            "Error loading extensions: NoSuchModule");
  EXPECT_THAT(Problem("<inkwell><targets><target name='n' type='Nothing'/></targets></inkwell>"),
              testing::StartsWith("Failed to create Target with unknown type-alias: 'Nothing'"));
}

TEST_F(ConfigurationParser, PropertyValues) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  // count='${n}' is expanded to "4" before conversion. The unknown 'colour' property is only
  // logged, so target 'a' is still created with its other values.
  auto configuration = Load(
      "<inkwell><variable name='n' value='4'/><variable name='shared'><layout type='TestList'/></variable>"
      "<targets><target name='a' type='Recording' colour='red' count='${n}' layout='${shared}' header='[${shared}]'/>"
      "<target name='b' type='Recording' layout='${shared}'/></targets></inkwell>");
  auto a = std::dynamic_pointer_cast<RecordingTarget>(configuration->FindTargetByName("a"));
  auto b = std::dynamic_pointer_cast<RecordingTarget>(configuration->FindTargetByName("b"));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(log.Contains("'RecordingTarget' cannot assign unknown property 'colour'='red'"));
  EXPECT_EQ(a->count_, 4);
  // The whole value names the variable: both targets share its layout object.
  EXPECT_EQ(a->Layout(), configuration->Variables().Get("shared"));
  EXPECT_EQ(b->Layout(), a->Layout());
  // Inside longer text the reference stays text for the layout parser.
  auto header = std::dynamic_pointer_cast<Inkwell::Layouts::SimpleLayout>(a->header_);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->OriginalText(), "[${shared}]");

  // The conversion failure names the property as the target declares it ('Count'), not as it was
  // written in the XML.
  EXPECT_EQ(Problem("<inkwell><targets><target name='a' type='Recording' count='many'/></targets></inkwell>"),
            "'RecordingTarget' cannot assign property 'Count'='many'. Error: Input string was not in a correct format.");
}

TEST_F(ConfigurationParser, ChildElements) {
  // Three layout forms. A SimpleLayout with only type and text takes the short path. One with an
  // extra value is made through the registry. TestList is configured from nested elements: list
  // items, a nested options object and an inner layout.
  auto configuration = Load(
      "<inkwell><targets>"
      "<target name='simple' type='Recording'><layout type='SimpleLayout' text='${level}|${message}'/></target>"
      "<target name='viaFactory' type='Recording'><layout type='SimpleLayout' text='x' other='y'/></target>"
      "<target name='list' type='Recording'><layout type='TestList'>"
      "<fields><field name='a'/><field name='b'><value type='SimpleLayout' text='${level}'/></field><field name='c'/></fields>"
      "<field name='d'/><options indent='2' separator=';'/><inner type='TestList'/></layout>"
      "<header><options indent='3'/></header></target>"
      "</targets></inkwell>");
  auto simple = std::dynamic_pointer_cast<RecordingTarget>(configuration->FindTargetByName("simple"));
  auto simpleLayout = std::dynamic_pointer_cast<Inkwell::Layouts::SimpleLayout>(simple->Layout());
  ASSERT_TRUE(simpleLayout);
  EXPECT_EQ(simpleLayout->OriginalText(), "${level}|${message}");
  // "${level}|${message}" compiles to three renderers: the level, the literal '|', and the
  // message.
  EXPECT_EQ(simpleLayout->Renderers().size(), 3u);
  // A third value takes the factory's way: the layout made by its alias, the values set as properties.
  auto viaFactory = std::dynamic_pointer_cast<RecordingTarget>(configuration->FindTargetByName("viaFactory"));
  ASSERT_TRUE(viaFactory);
  // The test expects empty OriginalText on this path even though text='x' was written, which tells
  // it apart from the short path above.
  EXPECT_EQ(std::dynamic_pointer_cast<Inkwell::Layouts::SimpleLayout>(viaFactory->Layout())->OriginalText(), "");

  auto list = std::dynamic_pointer_cast<RecordingTarget>(configuration->FindTargetByName("list"));
  auto layout = std::dynamic_pointer_cast<ListLayout>(list->Layout());
  ASSERT_TRUE(layout);
  std::vector<std::string> names;
  for (const auto& field : layout->fields_) names.push_back(field->name_);
  // Items from the 'fields' list element and the direct 'field' child are appended to the same
  // array in document order, giving a, b, c, d.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(std::dynamic_pointer_cast<Inkwell::Layouts::SimpleLayout>(layout->fields_[1]->value_)->OriginalText(), "${level}");
  EXPECT_EQ(layout->options_->indent_, 2);
  EXPECT_EQ(layout->options_->separator_, ";");
  EXPECT_TRUE(std::dynamic_pointer_cast<ListLayout>(layout->inner_));
  // A layout property's child without a type is the current object, configured in place: the
  // header is unset, so nothing is configured and nothing fails.
  EXPECT_EQ(list->header_, nullptr);
}

// ---- Targets section ----

TEST_F(ConfigurationParser, DefaultWrappersAndDefaultParameters) {
  // default-target-parameters fill in only values a target does not set: 'a' keeps layout 'own'
  // but takes count=1. Each default-wrapper applies to the targets after it until the next one
  // replaces it. A wrapper-target inside a default-wrapper is nested between the outer wrapper and
  // the renamed target.
  auto configuration = Load(
      "<inkwell><targets>"
      "<default-target-parameters type='Recording' layout='default' count='1'/>"
      "<target name='a' type='Recording' layout='own'/>"
      "<default-wrapper type='AutoFlushWrapper'/>"
      "<target name='b' type='Recording'/>"
      "<default-wrapper type='AutoFlushWrapper'><wrapper-target type='AutoFlushWrapper'/></default-wrapper>"
      "<target name='c' type='Recording'/>"
      "</targets></inkwell>");
  EXPECT_EQ(TargetTexts(*configuration),
            (std::vector<std::string>{"RecordingTarget(a)", "AutoFlushTargetWrapper(b)->RecordingTarget(b_wrapped)",
                                      "AutoFlushTargetWrapper(c)->AutoFlushTargetWrapper()->RecordingTarget(c_wrapped)"}));
  auto a = std::dynamic_pointer_cast<RecordingTarget>(configuration->FindTargetByName("a"));
  EXPECT_EQ(a->Layout()->ToString(), "own");
  EXPECT_EQ(a->count_, 1);
  auto b = std::dynamic_pointer_cast<WrapperTargetBase>(configuration->FindTargetByName("b"));
  // The layout 'default' from the parameters reaches 'b' even though 'b' is now the inner target
  // of its wrapper.
  EXPECT_EQ(std::dynamic_pointer_cast<RecordingTarget>(b->WrappedTarget())->Layout()->ToString(), "default");

  // A non-wrapper type is refused as default wrapper, and so is a wrapper whose nested element is
  // a plain target.
  EXPECT_EQ(Problem("<inkwell><targets><default-wrapper type='Recording'/><target name='a' type='Recording'/>"
                    "</targets></inkwell>"),
            "Target type 'Recording' cannot be used as default target wrapper.");
  EXPECT_EQ(Problem("<inkwell><targets><default-wrapper type='AutoFlushWrapper'><target type='Recording'/></default-wrapper>"
                    "<target name='a' type='Recording'/></targets></inkwell>"),
            "Target type 'AutoFlushWrapper' with nested RecordingTarget cannot be used as default target wrapper.");
  factory_->SetThrowConfigExceptions(false);
  // With the policy off, the refused default wrapper causes target 'a' to be left out entirely
  // rather than added unwrapped.
  EXPECT_TRUE(TargetTexts(*Load("<inkwell><targets><default-wrapper type='Recording'/><target name='a' type='Recording'/>"
                                "</targets></inkwell>"))
                  .empty());
}

TEST_F(ConfigurationParser, WrappersAndGroups) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  auto configuration = Load(
      "<inkwell><targets>"
      "<target name='file' type='Recording'/>"
      "<wrapper-target name='w' type='AutoFlushWrapper'><target type='Recording'/></wrapper-target>"
      "<wrapper-target name='named' type='AutoFlushWrapper'><target name='inner' type='Recording'/></wrapper-target>"
      "<wrapper-target name='twice' type='AutoFlushWrapper'><target name='one' type='Recording'/>"
      "<target name='two' type='Recording'/></wrapper-target>"
      "<wrapper-target name='early' type='AutoFlushWrapper'><wrapper-target-ref name='late'/></wrapper-target>"
      "<target name='late' type='Recording'/>"
      "<compound-target name='g' type='SplitGroup'><target-ref name='file'/>"
      "<targets><target type='Recording'/><target name='member' type='Recording'/></targets></compound-target>"
      "<compound-target name='broken' type='SplitGroup'><target-ref name='missing'/></compound-target>"
      "<target type='Recording'/>"
      "</targets></inkwell>");
  // An unnamed inner target takes the wrapper's name plus '_wrapped'; a named one keeps its name
  // and is also listed on its own. A reference resolves only to targets defined earlier, so
  // 'early' points at nothing. The group's members come from target-ref and its nested targets
  // element. The unnamed top-level target and the group with a missing reference are not listed.
  EXPECT_EQ(TargetTexts(*configuration),
            (std::vector<std::string>{
                "RecordingTarget(file)", "AutoFlushTargetWrapper(w)->RecordingTarget(w_wrapped)", "RecordingTarget(inner)",
                "AutoFlushTargetWrapper(named)->RecordingTarget(inner)", "RecordingTarget(one)", "RecordingTarget(two)",
                "AutoFlushTargetWrapper(twice)->RecordingTarget(two)", "AutoFlushTargetWrapper(early)->null",
                "RecordingTarget(late)", "RecordingTarget(member)",
                "SplitGroupTarget(g)[RecordingTarget(file),RecordingTarget(),RecordingTarget(member)]"}));
  EXPECT_TRUE(log.Contains("Failed to assign wrapped target Recording, because target twice already has one."));
  EXPECT_TRUE(log.Contains("Referenced target 'late' not found."));
  EXPECT_TRUE(log.Contains("Referenced target 'missing' not found."));
  EXPECT_TRUE(log.Contains("has invalid config. Error: target.Name cannot be empty"));

  // Each of these is thrown as the first problem. The element text includes its name value, as in
  // 'target(Name=a)'.
  EXPECT_EQ(Problem("<inkwell><targets><target name='a'/></targets></inkwell>"),
            "Property 'type' has blank value, for element 'target(Name=a)' in section 'targets'");
  EXPECT_EQ(Problem("<inkwell><targets><bogus name='a' type='Recording'/></targets></inkwell>"),
            "Unrecognized element 'bogus(Name=a)' in section 'targets'");
  EXPECT_EQ(Problem("<inkwell><targets><wrapper-target name='w' type='AutoFlushWrapper'><target-ref/></wrapper-target>"
                    "</targets></inkwell>"),
            "Expected name on target-ref in w");
}

TEST_F(ConfigurationParser, AsyncSwitch) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  auto configuration = Load(
      "<inkwell><targets async='true'><target name='a' type='Recording'/>"
      "<target name='q' type='AsyncWrapper'><target type='Recording'/></target>"
      "<default-wrapper type='AutoFlushWrapper'/><target name='f' type='Recording'/></targets></inkwell>");
  // async='true' wraps each target in an AsyncTargetWrapper, skips 'q' because it already is one,
  // and is applied before the default wrapper, which therefore ends up outermost. The wrapped
  // target is renamed each time, so both 'f' and its async wrapper end up named 'f_wrapped'.
  EXPECT_EQ(TargetTexts(*configuration),
            (std::vector<std::string>{
                "AsyncTargetWrapper(a)->RecordingTarget(a_wrapped)", "AsyncTargetWrapper(q)->RecordingTarget(q_wrapped)",
                "AutoFlushTargetWrapper(f)->AsyncTargetWrapper(f_wrapped)->RecordingTarget(f_wrapped)"}));
  EXPECT_TRUE(log.Contains("Debug Skip wrapping target 'q' with AsyncTargetWrapper"));
  EXPECT_TRUE(log.Contains("Debug Wrapping target 'a' with AsyncTargetWrapper and renaming to 'a_wrapped'"));
  EXPECT_TRUE(log.Contains("Debug Wrapping target 'f' with 'AutoFlushWrapper' and renaming to 'f_wrapped'"));
  // The boolean problem names the attribute key 'async' and the default that replaces the invalid
  // value.
  EXPECT_EQ(Problem("<inkwell><targets async='maybe'/></inkwell>"),
            "'async' hasn't a valid boolean value 'maybe'. False will be used");
}

TEST_F(ConfigurationParser, ExtensionModules) {
  // The module is looked for next to the running binary, found through /proc/self/exe, and the
  // test is skipped when no such file exists.
  const std::filesystem::path module =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test_modules" / "Inkwell.TestExt.so";
  if (!std::filesystem::exists(module)) GTEST_SKIP() << "no test module at " << module;
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  // assemblyFile is relative and is read from the base directory passed to Load; prefix='ext'
  // registers its types as 'ext.<name>'. The unprefixed 'TestExtMemory' is still unknown, so the
  // type text makes the parser load the module by name, as the log line checks.
  auto configuration = Load(
      "<inkwell><extensions><add assemblyFile='" + module.filename().string() + "' prefix='ext'/></extensions>"
      "<targets><target name='a' type='ext.TestExtMemory'/><target name='b' type='TestExtMemory, Inkwell.TestExt'/>"
      "</targets></inkwell>",
      module.parent_path().string());
  const auto targets = configuration->ConfiguredNamedTargets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0]->GetType().FullName(), "TestExt.MemoryTarget");
  EXPECT_EQ(targets[1]->GetType().FullName(), "TestExt.MemoryTarget");
  EXPECT_TRUE(log.Contains("Debug Loading Assembly-Name 'Inkwell.TestExt' for type: TestExtMemory, Inkwell.TestExt"));
}

}  // namespace
