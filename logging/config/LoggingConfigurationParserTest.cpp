#include "logging/config/LoggingConfigurationParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using TestSupport::ConfigParser::TestGroupTarget;
using TestSupport::ConfigParser::TestWrapperTarget;

std::string Levels(const LoggingRule& rule) {
  std::string text;
  for (const LogLevel& level : rule.Levels()) text += (text.empty() ? "" : ",") + level.ToString();
  return text;
}

// "Class(name)", a wrapper followed by "->" and its inner target, a group by its targets in brackets.
std::string Describe(const std::shared_ptr<Target>& target) {
  if (!target) return "null";
  std::string text = std::string(target->GetType().Name()) + "(" + target->Name() + ")";
  if (auto wrapper = std::dynamic_pointer_cast<TestWrapperTarget>(target)) text += "->" + Describe(wrapper->wrapped_);
  if (auto group = std::dynamic_pointer_cast<TestGroupTarget>(target)) {
    text += "[";
    for (size_t i = 0; i < group->targets_.size(); ++i) text += (i > 0 ? "," : "") + Describe(group->targets_[i]);
    text += "]";
  }
  return text;
}

class ConfigurationParser : public testing::Test {
 protected:
  std::shared_ptr<LoggingConfigurationParser> Load(const std::string& xml) {
    Platform::StringReader reader(xml);
    Inkwell::Config::XmlParser parser(reader);
    auto root = std::make_shared<Inkwell::Config::XmlParserConfigurationElement>(parser.LoadDocument(), false);
    auto configuration = std::make_shared<LoggingConfigurationParser>(factory_.get(), items_.get());
    configuration->LoadConfig(root, std::nullopt);
    return configuration;
  }
  // The message of the problem the parse throws when configuration errors are thrown.
  std::string Problem(const std::string& xml) {
    factory_->SetThrowConfigExceptions(true);
    try {
      Load(xml);
      return "<no problem>";
    } catch (const std::exception& error) {
      return error.what();
    }
  }
  std::vector<std::string> TargetTexts(const LoggingConfigurationParser& configuration) {
    std::vector<std::string> texts;
    for (const auto& target : configuration.ConfiguredNamedTargets()) texts.push_back(Describe(target));
    return texts;
  }

  TestSupport::ScopedLogManagerReset reset_;
  std::shared_ptr<Inkwell::LogFactory> factory_ = std::make_shared<Inkwell::LogFactory>();
  std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> items_ = TestSupport::ConfigParser::MakeParserItemFactory();
};

// ---- Root values ----

TEST_F(ConfigurationParser, InternalLogSettingsApplyBeforeOtherRootValues) {
  TestSupport::ScratchFolder folder;
  const std::string logFile = folder.Path() + "/internal.log";
  Load("<inkwell bogus='1' internalLogLevel='Debug' internalLogFile='" + logFile + "' internalLogIncludeTimestamp='false'/>");
  std::ifstream in(logFile);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), testing::HasSubstr("Unrecognized value 'bogus'='1' for element 'inkwell'"));
  Inkwell::InternalLogger::ResetForTesting();
}

TEST_F(ConfigurationParser, RootValuesSetTheFactory) {
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  factory_->SetGlobalThreshold(LogLevel::Info);
  Load("<inkwell globalThreshold='Loud' throwConfigExceptions='' autoShutdown='false' keepVariablesOnReload='true'/>");
  EXPECT_EQ(factory_->GlobalThreshold(), LogLevel::Info);
  EXPECT_TRUE(log.Contains("Property 'globalThreshold' assigned invalid LogLevel value 'Loud'. Fallback to 'Info'"));
  EXPECT_EQ(factory_->ThrowConfigExceptions(), std::nullopt);
  EXPECT_FALSE(factory_->AutoShutdown());
  EXPECT_TRUE(factory_->KeepVariablesOnReload());

  Load("<inkwell throwConfigExceptions='yes' globalThreshold='warn'/>");
  EXPECT_EQ(factory_->ThrowConfigExceptions(), false);
  EXPECT_EQ(factory_->GlobalThreshold(), LogLevel::Warn);
  EXPECT_TRUE(log.Contains("'ThrowConfigExceptions' hasn't a valid boolean value 'yes'. False will be used"));
  factory_->SetThrowConfigExceptions(std::nullopt);

  // ThrowExceptions comes first, so the problem of a value written before it is thrown.
  EXPECT_THROW(Load("<inkwell autoShutdown='maybe' throwExceptions='true'/>"), InkwellConfigurationException);
}

TEST_F(ConfigurationParser, SectionProblems) {
  struct Case {
    const char* xml;
    const char* problem;
  };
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
  EXPECT_EQ(Inkwell::Time::TimeSource::Current().ToString(), "AccurateUTC (time source)");
  Inkwell::Time::TimeSource::ResetForTesting();
}

// ---- Rules ----

TEST_F(ConfigurationParser, RulesAreParsedLastAndSecondRulesSectionGoesInFront) {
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
  auto dynamic = Load("<inkwell><rules><logger name='*' minLevel='${gdc:lvl}'/><logger name='*' levels='{x}'/></rules></inkwell>");
  EXPECT_TRUE(std::dynamic_pointer_cast<const Inkwell::Config::DynamicRangeLevelFilter>(dynamic->LoggingRules()[0]->LevelFilter()));
  EXPECT_TRUE(std::dynamic_pointer_cast<const Inkwell::Config::DynamicLogLevelFilter>(dynamic->LoggingRules()[1]->LevelFilter()));

  // An unknown level name is no recoverable problem: it ends the parse.
  EXPECT_ANY_THROW(Load("<inkwell><rules><logger name='*' levels='Loud'/></rules></inkwell>"));
}

TEST_F(ConfigurationParser, RuleFiltersAndNestedRules) {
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

  const std::string neverWrites =
      "<inkwell><rules><logger name='*'><filters defaultAction='Ignore'><testFilter text='x' action='Ignore'/>"
      "</filters></logger></rules></inkwell>";
  EXPECT_THAT(Problem(neverWrites), testing::StartsWith("LoggingRule where all filters and FilterDefaultAction=Ignore : "));
  factory_->SetThrowConfigExceptions(false);
  EXPECT_EQ(Load(neverWrites)->LoggingRules().size(), 1u);
}

}  // namespace
