/*
 * Describes the filter base class and logging rules to the platform's type registry under their
 * full names, along with the properties configuration may read or set. Filter is marked abstract
 * and exposes only its Action. A rule's name, levels, targets, filters and child rules are
 * read-only, and the collections are read through the rule's thread-safe getters.
 */
#include "logging/config/RuleRegistration.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/config/LoggingRule.h"
#include "logging/filters/Filter.h"
#include "logging/filters/FilterResult.h"
#include "logging/targets/Target.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Config {

void DescribeRulesAndFilters(Platform::ModuleBuilder& module) {
  using Filters::Filter;
  using Filters::FilterResult;

  module.Enum<FilterResult>();
  module.Class<Filter>("Inkwell.Filters.Filter")
      .Abstract()
      .Attribute(kInkwellConfigurationItemAttribute)
      .Property("Action", &Filter::Action, &Filter::SetAction);

  module.Class<LoggingRule>("Inkwell.Config.LoggingRule")
      .Attribute(kInkwellConfigurationItemAttribute)
      .ReadOnly("RuleName", [](const LoggingRule& rule) { return rule.RuleName(); })
      .Property(
          "LoggerNamePattern", [](const LoggingRule& rule) { return rule.LoggerNamePattern(); },
          [](LoggingRule& rule, const std::string& pattern) { rule.SetLoggerNamePattern(pattern); })
      .Property("Final", &LoggingRule::Final, &LoggingRule::SetFinal)
      .Property("FinalMinLevel", &LoggingRule::FinalMinLevel, &LoggingRule::SetFinalMinLevel)
      .Property("FilterDefaultAction", &LoggingRule::FilterDefaultAction, &LoggingRule::SetFilterDefaultAction)
      .Property("DefaultFilterResult", &LoggingRule::DefaultFilterResult, &LoggingRule::SetDefaultFilterResult)
      .ReadOnly("Levels", &LoggingRule::Levels)
      .ReadOnly("Targets", [](const LoggingRule& rule) { return *rule.GetTargetsThreadSafe(); })
      .ReadOnly("Filters", [](const LoggingRule& rule) { return *rule.GetFiltersThreadSafe(); })
      .ReadOnly("ChildRules", [](const LoggingRule& rule) { return *rule.GetChildRulesThreadSafe(); });
}

}  // namespace Inkwell::Config
