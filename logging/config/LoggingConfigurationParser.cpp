/*
 * Turns a validated "inkwell" element tree into logging configuration: it applies the root
 * attributes to the owning log factory and the internal logger, loads extensions, and reads
 * variables, the time source, targets and rules into this configuration. LoadConfig is the entry
 * point. It handles every extensions child first, then the other sections in document order, and
 * parses rules last. Problems go through RaiseProblem. RaiseProblem throws only when
 * MustThrowConfigException says so; otherwise parsing goes on with a fallback value or skips the
 * item. The policy comes from settingsFactory_, and type lookups go through itemFactory_, which
 * also receives types registered by extensions.
 */
#include "logging/config/LoggingConfigurationParser.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/AssemblyExtensionLoader.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/DynamicLevelFilters.h"
#include "logging/config/LoggingRule.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/filters/Filter.h"
#include "logging/filters/FilterResult.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/time/TimeSource.h"
#include "platform/CultureInfo.h"
#include "platform/Enum.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/TypeRegistry.h"
#include "platform/Wordings.h"

namespace Inkwell::Config {

namespace {

using Internal::ExceptionHelper;
using Extensions = LoggingConfigurationElementExtensions;

// Trims and upper-cases invariantly so that keys compare against upper-case literals regardless of
// case or padding; " minLevel " becomes "MINLEVEL".
std::string Upper(std::string_view key) { return Platform::ToUpperInvariant(Platform::Trim(key)); }

// An absent value becomes the empty string, so message building and emptiness checks need no
// separate null branch.
std::string Text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

// Treats an absent value the same as an empty or whitespace-only one.
bool IsBlank(const std::optional<std::string>& value) { return Platform::IsNullOrWhiteSpace(value); }

// Splits on the separator, trims each piece and drops empty pieces. For example, "Info, ,Warn,"
// yields ["Info", "Warn"], and empty text yields no tokens.
std::vector<std::string> SplitAndTrimTokens(std::string_view text, char separator) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // Using "<=" lets the piece after the last separator be read. When no separator is left, end
  // becomes size and start moves past size, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = Platform::Trim(text.substr(start, end - start));
    if (!token.empty()) tokens.emplace_back(token);
    start = end + 1;
  }
  return tokens;
}

}  // namespace

// When either argument is null, a shared default is used instead: settings come from LogManager's
// factory and item types from the default item factory. The base class still receives logFactory
// as given.
LoggingConfigurationParser::LoggingConfigurationParser(Inkwell::LogFactory* logFactory, ConfigurationItemFactory* itemFactory)
    : LoggingConfiguration(logFactory),
      settingsFactory_(logFactory != nullptr ? logFactory : LogManager::LogFactory().get()),
      itemFactory_(itemFactory != nullptr ? itemFactory : &ConfigurationItemFactory::Default()) {}

LoggingConfigurationParser::~LoggingConfigurationParser() = default;

// ---- Policies ----

bool LoggingConfigurationParser::MustThrowConfigException(const std::exception_ptr& exception) const {
  // Exceptions that must be rethrown always win. After that, an explicit ThrowConfigExceptions
  // setting overrides ThrowExceptions, which applies only while the former is unset.
  if (ExceptionHelper::MustBeRethrown(exception)) return true;
  const std::optional<bool> configExceptions = settingsFactory_->ThrowConfigExceptions();
  return configExceptions.has_value() ? *configExceptions : settingsFactory_->ThrowExceptions();
}

void LoggingConfigurationParser::RaiseProblem(std::string message, std::exception_ptr inner) const {
  // Wraps the message and any inner cause in an InkwellConfigurationException. If the policy does
  // not require throwing, the call simply returns and the caller continues with its fallback.
  const auto problem = std::make_exception_ptr(InkwellConfigurationException(std::move(message), std::move(inner)));
  if (MustThrowConfigException(problem)) std::rethrow_exception(problem);
}

bool LoggingConfigurationParser::ParseBooleanValue(std::string_view key, std::optional<std::string_view> value,
                                                   bool defaultValue) const {
  try {
    // A missing value is parsed as an empty string, which ends up in the catch branch whenever
    // ParseBoolean rejects it.
    return Extensions::ParseBoolean(value.value_or(std::string_view()));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Errors that must propagate immediately bypass the policy check and leave unchanged.
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    // For example, key "final" with value "maybe" and default false reports "... 'maybe'. False
    // will be used" and returns false when the policy does not throw.
    RaiseProblem(Platform::Format(Platform::CultureInfo::InvariantCulture(),
                                  "'{0}' hasn't a valid boolean value '{1}'. {2} will be used", key,
                                  value.value_or(std::string_view()), defaultValue ? "True" : "False"),
                 error);
    return defaultValue;
  }
}

LogLevel LoggingConfigurationParser::ParseLogLevelSafe(std::string_view key, std::optional<std::string_view> value,
                                                       const LogLevel& fallback) const {
  try {
    // Surrounding whitespace is trimmed before lookup, so " Warn " resolves the same as "Warn". A
    // failure reports the fallback's name and returns the fallback.
    return LogLevel::FromString(Platform::Trim(value.value_or(std::string_view())));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    RaiseProblem(Platform::Format(Platform::CultureInfo::InvariantCulture(),
                                  "Property '{0}' assigned invalid LogLevel value '{1}'. Fallback to '{2}'", key,
                                  value.value_or(std::string_view()), fallback.ToString()),
                 error);
    return fallback;
  }
}

bool LoggingConfigurationParser::AssertNonEmptyValue(std::optional<std::string_view> value,
                                                     std::string_view propertyName, std::string_view elementName,
                                                     std::string_view sectionName) const {
  // Returns true only for a present value with at least one non-whitespace character. An absent
  // value counts as blank and raises a problem naming the property, element and section.
  if (!Platform::IsNullOrWhiteSpace(value.value_or(std::string_view()))) return true;
  RaiseProblem("Property '" + std::string(propertyName) + "' has blank value, for element '" + std::string(elementName) +
               "' in section '" + std::string(sectionName) + "'");
  // Returned only when the policy chose not to throw; callers use false to skip the element.
  return false;
}

// ---- The root ----

void LoggingConfigurationParser::LoadConfig(const LoggingConfigurationElementPtr& inkwellElement,
                                            const std::optional<std::string>& baseDirectory) {
  InternalLogger::Trace("ParseInkwellConfig");
  // Rejects a root element whose name is not "inkwell" before anything is applied.
  Extensions::AssertName(inkwellElement.get(), {"inkwell"});
  // Checked once: the valid values are applied, then the problems are raised under the policy the
  // root itself may have set (throwConfigExceptions), which its children follow too.
  const std::shared_ptr<Inkwell::LogFactory> owner = OwningLogFactory();
  const ElementPtr root = ValidatedConfigurationElement::CreateDeferringProblems(inkwellElement, owner.get());
  SetInkwellElementSettings(*root);
  // Runs after SetInkwellElementSettings so that the deferred problems are judged by the policy
  // just set from the root's own attributes.
  root->SetThrowConfigExceptions(ValidatedConfigurationElement::ThrowsConfigExceptions(owner.get()));
  root->ThrowProblems();
  // Extensions are parsed in a separate first pass over all children. Types they register in
  // itemFactory_ are therefore available to targets, filters and time sources wherever the
  // extensions element appears.
  for (std::size_t index = 0; index < root->ChildCount(); ++index) {
    const ElementPtr child = root->ValidatedChildAt(index);
    if (Extensions::MatchesName(child.get(), "extensions")) ParseExtensionsElement(*child, baseDirectory);
  }

  std::vector<ElementPtr> rulesElements;
  std::size_t rulesInsertPosition = 0;
  for (std::size_t index = 0; index < root->ChildCount(); ++index) {
    const ElementPtr child = root->ValidatedChildAt(index);
    if (Extensions::MatchesName(child.get(), "rules")) {
      // Rules are only collected here and parsed after every other section, so targets declared
      // later in the document can still be found by name. The insert position is the rule count
      // seen when the first rules element is met.
      if (rulesElements.empty()) rulesInsertPosition = RuleCount();
      rulesElements.push_back(child);
    } else if (Extensions::MatchesName(child.get(), "extensions")) {
      continue;
    } else if (!ParseInkwellSection(child)) {
      // Unknown section names are reported. Under a non-throwing policy the section is skipped.
      RaiseProblem("Unrecognized element '" + child->Name() + "' from section 'Inkwell'");
    }
    // Variables that expand past their bound in all end the configuration, whatever the policy.
    Variables().ThrowIfPastTotalExpansionLength();
  }
  // Every collected rules element is parsed starting from the same captured position.
  for (const ElementPtr& rules : rulesElements) ParseRulesElement(*rules, rulesInsertPosition);
  Variables().ThrowIfPastTotalExpansionLength();
}

void LoggingConfigurationParser::SetInkwellElementSettings(ValidatedConfigurationElement& inkwellElement) {
  // The error policy and the internal log first, under these spellings; the rest in document order.
  std::vector<ILoggingConfigurationElement::ValuePair> sorted;
  const auto& values = inkwellElement.Values();
  // With fewer than two values there is nothing to reorder.
  if (values.size() < 2) {
    sorted = values;
  } else {
    static constexpr std::array<std::string_view, 5> kFirst = {"ThrowExceptions", "ThrowConfigExceptions",
                                                               "InternalLogLevel", "InternalLogFile",
                                                               "InternalLogToConsole"};
    // Error-policy and internal-log keys found by FindValue are placed first, stored under the
    // kFirst spelling. This makes later problems in this element follow the new policy and reach
    // the configured internal log.
    for (std::string_view key : kFirst) {
      if (const auto* pair = inkwellElement.FindValue(key)) sorted.emplace_back(std::string(key), pair->second);
    }
    for (const auto& pair : values) {
      // Skips any key equal, ignoring case, to a kFirst entry, so no setting is applied twice.
      const bool early = std::any_of(kFirst.begin(), kFirst.end(), [&](std::string_view key) {
        return Platform::EqualsOrdinalIgnoreCase(pair.first, key);
      });
      if (!early) sorted.push_back(pair);
    }
  }

  const std::shared_ptr<Inkwell::LogFactory> owner = OwningLogFactory();
  Inkwell::LogFactory& factory = *owner;
  const auto& repository = factory.ServiceRepository();
  // Starts from the repository's current setting, so an absent parseMessageTemplates attribute
  // leaves it as it was.
  std::optional<bool> parseMessageTemplates = ServiceRepositoryExtensions::ResolveParseMessageTemplates(*repository);
  bool internalLoggerEnabled = false;
  bool autoLoadExtensions = false;
  for (const auto& [key, rawValue] : sorted) {
    const std::string value = Text(rawValue);
    const std::string upper = Upper(key);
    // Accepted and ignored here, so that it is not reported as unrecognized.
    if (upper == "AUTORELOAD") {
      // Read by the XML configuration.
    } else if (upper == "AUTOSHUTDOWN") {
      factory.SetAutoShutdown(ParseBooleanValue(key, value, true));
    } else if (upper == "GLOBALTHRESHOLD") {
      // An invalid level keeps the factory's current threshold.
      factory.SetGlobalThreshold(ParseLogLevelSafe(key, value, factory.GlobalThreshold()));
    } else if (upper == "INTERNALLOGFILE") {
      InternalLogger::SetLogFile(Platform::Trim(value));
    } else if (upper == "THROWEXCEPTIONS") {
      factory.SetThrowExceptions(ParseBooleanValue(key, value, factory.ThrowExceptions()));
    } else if (upper == "INTERNALLOGLEVEL") {
      // Remembers whether this configuration switched the internal logger on, for the cleanup
      // after the loop.
      const LogLevel level = ParseLogLevelSafe(key, value, InternalLogger::LogLevel());
      InternalLogger::SetLogLevel(level);
      internalLoggerEnabled = level != LogLevel::Off;
    } else if (upper == "AUTOLOADEXTENSIONS") {
      autoLoadExtensions = ParseBooleanValue(key, value, false);
    } else if (upper == "USEINVARIANTCULTURE") {
      if (ParseBooleanValue(key, value, false)) SetDefaultCultureInfo(&Platform::CultureInfo::InvariantCulture());
    } else if (upper == "INTERNALLOGTOCONSOLE") {
      InternalLogger::SetLogToConsole(ParseBooleanValue(key, value, InternalLogger::LogToConsole()));
    } else if (upper == "KEEPVARIABLESONRELOAD") {
      factory.SetKeepVariablesOnReload(ParseBooleanValue(key, value, factory.KeepVariablesOnReload()));
    } else if (upper == "PARSEMESSAGETEMPLATES") {
      // A blank value resets the setting to unset instead of false. An invalid non-blank value
      // falls back to true.
      parseMessageTemplates =
          Platform::IsNullOrWhiteSpace(value) ? std::nullopt : std::optional<bool>(ParseBooleanValue(key, value, true));
    } else if (upper == "THROWCONFIGEXCEPTIONS") {
      // A blank value clears the setting, leaving ThrowExceptions to decide per
      // MustThrowConfigException.
      factory.SetThrowConfigExceptions(Platform::IsNullOrWhiteSpace(value)
                                           ? std::nullopt
                                           : std::optional<bool>(ParseBooleanValue(key, value, false)));
    } else if (upper == "INTERNALLOGTOCONSOLEERROR") {
      InternalLogger::SetLogToConsoleError(ParseBooleanValue(key, value, InternalLogger::LogToConsoleError()));
    } else if (upper == "INTERNALLOGINCLUDETIMESTAMP") {
      InternalLogger::SetIncludeTimestamp(ParseBooleanValue(key, value, InternalLogger::IncludeTimestamp()));
    } else {
      RaiseProblem("Unrecognized value '" + key + "'='" + value + "' for element '" + inkwellElement.Name() + "'");
    }
  }

  // Uses the factory's culture unless useInvariantCulture already set one.
  if (DefaultCultureInfo() == nullptr) SetDefaultCultureInfo(factory.DefaultCultureInfo());
  // Turns the internal log off unless this configuration chose a level other than Off or some
  // internal logger is already active.
  if (!internalLoggerEnabled && !InternalLogger::HasActiveLoggers()) InternalLogger::SetLogLevel(LogLevel::Off);
  // The scan runs after the loop, so it happens at most once no matter where autoLoadExtensions
  // appears.
  if (autoLoadExtensions) itemFactory_->AssemblyLoader()->ScanForAutoLoadExtensions(*itemFactory_);
  // Applied on every load, including when parseMessageTemplates was unset or cleared.
  ServiceRepositoryExtensions::ParseMessageTemplates(*repository, factory.Formatting(), parseMessageTemplates);
}

// Returns false for any name it does not handle so the caller can report it. "targets" and
// "appenders" are treated as the same section.
bool LoggingConfigurationParser::ParseInkwellSection(const ElementPtr& element) {
  const std::string name = Upper(element->Name());
  if (name == "TIME") {
    ParseTimeElement(*element);
  } else if (name == "VARIABLE") {
    ParseVariableElement(*element);
  } else if (name == "VARIABLES") {
    ParseVariablesElement(*element);
  } else if (name == "TARGETS" || name == "APPENDERS") {
    ParseTargetsElement(*element);
  } else {
    return false;
  }
  return true;
}

// ---- Extensions ----

void LoggingConfigurationParser::ParseExtensionsElement(ValidatedConfigurationElement& element,
                                                        const std::optional<std::string>& baseDirectory) {
  InternalLogger::Trace("ParseExtensionsElement");
  // Each child may carry a type, an assembly file and an assembly name. A type is registered
  // independently of the two assembly loads.
  for (std::size_t index = 0; index < element.ChildCount(); ++index) {
    const ElementPtr child = element.ValidatedChildAt(index);
    std::string prefix;
    std::optional<std::string> type;
    std::optional<std::string> assemblyFile;
    std::optional<std::string> assemblyName;
    for (const auto& [key, value] : child->Values()) {
      if (Platform::EqualsOrdinalIgnoreCase(key, "prefix")) {
        // A prefix always gets a trailing dot: "my" becomes "my.", and without the attribute the
        // prefix stays empty.
        prefix = Text(value) + ".";
      } else if (Platform::EqualsOrdinalIgnoreCase(key, "type")) {
        type = value;
      } else if (Platform::EqualsOrdinalIgnoreCase(key, "assemblyFile")) {
        assemblyFile = value;
      } else if (Platform::EqualsOrdinalIgnoreCase(key, "assembly")) {
        assemblyName = value;
      } else {
        RaiseProblem("Unrecognized value '" + key + "'='" + Text(value) + "' for element '" + child->Name() +
                     "' in section '" + element.Name() + "'");
      }
    }

    if (!IsBlank(type)) {
      const std::string typeName(Platform::Trim(*type));
      try {
        // A type that cannot be resolved or registered is reported with its trimmed name, and the
        // next child is still processed.
        const Platform::TypeInfo& resolved = Platform::TypeRegistry::Instance().GetType(typeName);
        itemFactory_->RegisterType(resolved, prefix);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
        RaiseProblem("Error loading extensions: " + typeName, error);
      }
    }

    // Holds the name being loaded so that a failure message can name it.
    std::string loading;
    try {
      // An assembly file takes precedence over an assembly name; when both are given, only the
      // file is loaded. The file path is resolved against baseDirectory, or against an empty
      // string when none is given.
      if (!IsBlank(assemblyFile)) {
        loading = std::string(Platform::Trim(*assemblyFile));
        itemFactory_->AssemblyLoader()->LoadAssemblyFromPath(*itemFactory_, loading, baseDirectory.value_or(std::string()),
                                                             prefix);
      } else if (!IsBlank(assemblyName)) {
        loading = std::string(Platform::Trim(*assemblyName));
        itemFactory_->AssemblyLoader()->LoadAssemblyFromName(*itemFactory_, loading, prefix);
      }
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      RaiseProblem("Error loading extensions: " + loading, error);
    }
  }
}

// ---- Variables and time ----

void LoggingConfigurationParser::ParseVariablesElement(ValidatedConfigurationElement& element) {
  // Every child is parsed as a variable, whatever its element name.
  Extensions::AssertName(&element, {"variables"});
  for (std::size_t index = 0; index < element.ChildCount(); ++index) ParseVariableElement(*element.ValidatedChildAt(index));
}

void LoggingConfigurationParser::ParseVariableElement(ValidatedConfigurationElement& element) {
  std::optional<std::string> name;
  std::optional<std::string> value;
  // "value" and "layout" are aliases; if both appear, the later one in element order wins.
  for (const auto& [key, text] : element.Values()) {
    if (Platform::EqualsOrdinalIgnoreCase(key, "name")) {
      name = text;
    } else if (Platform::EqualsOrdinalIgnoreCase(key, "value") || Platform::EqualsOrdinalIgnoreCase(key, "layout")) {
      value = text;
    } else {
      RaiseProblem("Unrecognized value '" + key + "'='" + Text(text) + "' for element '" + element.Name() +
                   "' in section 'variables'");
    }
  }
  // A variable without a non-blank name is reported and dropped.
  if (!AssertNonEmptyValue(name, "name", element.Name(), "variables")) return;

  std::shared_ptr<Layouts::Layout> layout;
  if (value.has_value()) {
    std::string expanded;
    try {
      // Simple variables are expanded once, now. A value attribute therefore holds the expanded
      // text as a SimpleLayout, not a reference to other variables.
      expanded = ExpandSimpleVariables(*value);
    } catch (const InkwellConfigurationException& tooLong) {
      // The variable is left out; references to it stay as written.
      RaiseProblem("Variable '" + *name + "' is not set: " + tooLong.Message(), std::current_exception());
      // Only InkwellConfigurationException is caught here; other exceptions from expansion leave
      // this method.
      return;
    }
    layout = CreateSimpleLayout(expanded);
  } else if (element.ChildCount() > 0) {
    // Without a value attribute, the first child element is taken as a layout definition, and any
    // further children are ignored.
    layout = TryCreateLayoutInstance(*element.ValidatedChildAt(0), Platform::TypeOf<Layouts::Layout>());
  }
  if (layout) {
    // The variable is stored together with the factory's keepVariablesOnReload flag.
    InsertParsedConfigVariable(*name, std::move(layout), settingsFactory_->KeepVariablesOnReload());
  } else {
    // Reached when neither a value attribute nor a usable layout child exists, and reported as a
    // blank "value".
    AssertNonEmptyValue(std::nullopt, "value", element.Name(), "variables");
  }
}

void LoggingConfigurationParser::ParseTimeElement(ValidatedConfigurationElement& element) {
  Extensions::AssertName(&element, {"time"});
  std::optional<std::string> type;
  for (const auto& [key, value] : element.Values()) {
    if (Platform::EqualsOrdinalIgnoreCase(key, "type")) {
      type = value;
    } else {
      RaiseProblem("Unrecognized value '" + key + "'='" + Text(value) + "' for element '" + element.Name() + "'");
    }
  }
  // A missing or blank type is reported, and the current time source stays in place.
  if (!AssertNonEmptyValue(type, "type", element.Name(), "")) return;
  auto timeSource = FactoryCreateInstanceAs<Time::TimeSource>(*type, itemFactory_->TimeSourceFactory());
  // A null instance from the factory leaves the current time source unchanged.
  if (!timeSource) return;
  ConfigureFromAttributesAndElements(*timeSource, element);
  InternalLogger::Info("Selecting time source {0}", *timeSource);
  // The source is configured and logged before being installed, so it is complete when it becomes
  // current.
  Time::TimeSource::SetCurrent(std::move(timeSource));
}

// ---- Rules ----

void LoggingConfigurationParser::ParseRulesElement(ValidatedConfigurationElement& rulesElement,
                                                   std::size_t insertPosition) {
  InternalLogger::Trace("ParseRulesElement");
  Extensions::AssertName(&rulesElement, {"rules"});
  // Clamped to the current rule count so that the insert index is never past the end.
  std::size_t position = std::min(insertPosition, RuleCount());
  for (std::size_t index = 0; index < rulesElement.ChildCount(); ++index) {
    if (auto rule = ParseRuleElement(*rulesElement.ValidatedChildAt(index))) {
      // InsertRule's returned index plus one becomes the next position, keeping the rules of this
      // element in document order. Rules that parse to null do not move the position.
      position = InsertRule(position, std::move(rule)) + 1;
    }
  }
}

std::shared_ptr<LoggingRule> LoggingConfigurationParser::ParseRuleElement(ValidatedConfigurationElement& element) {
  std::optional<std::string> ruleName;
  std::optional<std::string> namePattern;
  std::optional<std::string> levels;
  std::optional<std::string> minLevel;
  std::optional<std::string> maxLevel;
  std::optional<std::string> finalMinLevel;
  std::optional<std::string> writeTargets;
  std::optional<std::string> filterDefaultAction;
  bool final = false;
  bool enabled = true;
  // On a "logger" element, "name" means the logger name pattern; on any other element it is the
  // rule name.
  const bool loggerElement = Extensions::MatchesName(&element, "logger");
  for (const auto& [key, value] : element.Values()) {
    const std::string upper = Upper(key);
    if (upper == "NAME") {
      (loggerElement ? namePattern : ruleName) = value;
    } else if (upper == "RULENAME") {
      ruleName = value;
    } else if (upper == "LOGGER") {
      namePattern = value;
    } else if (upper == "LEVEL" || upper == "LEVELS") {
      levels = value;
    } else if (upper == "MINLEVEL") {
      minLevel = value;
    } else if (upper == "MAXLEVEL") {
      maxLevel = value;
    } else if (upper == "FINALMINLEVEL") {
      finalMinLevel = value;
    } else if (upper == "WRITETO" || upper == "APPENDTO") {
      writeTargets = value;
    } else if (upper == "FINAL") {
      final = ParseBooleanValue(key, Text(value), false);
    } else if (upper == "ENABLED") {
      enabled = ParseBooleanValue(key, Text(value), true);
    } else if (upper == "FILTERDEFAULTACTION") {
      filterDefaultAction = value;
    } else {
      RaiseProblem("Unrecognized value '" + key + "'='" + Text(value) + "' for element '" + element.Name() +
                   "' in section 'rules'");
    }
  }

  // A rule with no rule name, no pattern, no targets and final=false is dropped. For example, a
  // bare logger element with only minlevel="Info" returns null.
  if (Text(ruleName).empty() && Text(namePattern).empty() && Text(writeTargets).empty() && !final) {
    InternalLogger::Debug("Logging rule without name or filter or targets is ignored");
    return nullptr;
  }
  // An absent pattern matches every logger name.
  const std::string pattern = namePattern.value_or("*");
  // Disabled rules are dropped only after all attributes have been read, so unrecognized
  // attributes are still reported.
  if (!enabled) {
    InternalLogger::Debug("Logging rule {0} with name pattern `{1}` is disabled", Text(ruleName), pattern);
    return nullptr;
  }

  auto rule = std::make_shared<LoggingRule>(ruleName);
  rule->SetLoggerNamePattern(pattern);
  rule->SetFinal(final);
  // Levels are set first, then targets, then child filters and nested rules; filter validation
  // runs last, once all filters exist.
  EnableLevelsForRule(*rule, levels, minLevel, maxLevel, finalMinLevel);
  ParseLoggingRuleTargets(Text(writeTargets), *rule);
  ParseLoggingRuleChildren(element, *rule, filterDefaultAction);
  ValidateLoggingRuleFilters(*rule);
  return rule;
}

std::shared_ptr<Layouts::Layout> LoggingConfigurationParser::ParseLevelLayout(const std::string& text) {
  // A blank text yields null, meaning no layout for that bound of the dynamic filter.
  if (Platform::IsNullOrWhiteSpace(text)) return nullptr;
  auto layout = CreateSimpleLayout(text);
  layout->Initialize(this);
  return layout;
}

void LoggingConfigurationParser::EnableLevelsForRule(LoggingRule& rule, const std::optional<std::string>& levels,
                                                     const std::optional<std::string>& minLevel,
                                                     const std::optional<std::string>& maxLevel,
                                                     const std::optional<std::string>& finalMinLevel) {
  // Each value is expanded with simple variables and trimmed before use.
  auto expand = [this](const std::optional<std::string>& text) -> std::optional<std::string> {
    if (!text.has_value()) return std::nullopt;
    return std::string(Platform::Trim(ExpandSimpleVariables(*text)));
  };
  // A '{' left after expansion marks a layout that is evaluated later, which selects a dynamic
  // level filter instead of fixed levels.
  auto isLayout = [](const std::optional<std::string>& text) {
    return text.has_value() && text->find('{') != std::string::npos;
  };
  const std::optional<std::string> levelList = expand(levels);
  const std::optional<std::string> minimum = expand(minLevel);
  const std::optional<std::string> maximum = expand(maxLevel);
  const std::optional<std::string> finalMinimum = expand(finalMinLevel);

  // A level list takes precedence, and minlevel and maxlevel are then ignored. For example, "Info,
  // Error" enables exactly those two levels.
  if (levelList.has_value()) {
    if (isLayout(levelList) || isLayout(finalMinimum)) {
      rule.SetLevelFilter(std::make_shared<DynamicLogLevelFilter>(rule, ParseLevelLayout(*levelList),
                                                                  ParseLevelLayout(Text(finalMinimum))));
      return;
    }
    // Level names here go straight to LogLevel::FromString, so anything it raises leaves this
    // method instead of falling back.
    for (const std::string& token : SplitAndTrimTokens(*levelList, ',')) rule.EnableLoggingForLevel(LogLevel::FromString(token));
    if (!IsBlank(finalMinimum)) rule.SetFinalMinLevel(LogLevel::FromString(*finalMinimum));
    return;
  }

  // In the dynamic range filter, a missing minimum uses the finalMinLevel text as the lower bound.
  if (isLayout(minimum) || isLayout(maximum) || isLayout(finalMinimum)) {
    rule.SetLevelFilter(std::make_shared<DynamicRangeLevelFilter>(
        rule, ParseLevelLayout(minimum.has_value() ? *minimum : Text(finalMinimum)), ParseLevelLayout(Text(maximum)),
        ParseLevelLayout(Text(finalMinimum))));
    return;
  }
  const std::optional<LogLevel> finalLevel =
      IsBlank(finalMinimum) ? std::nullopt : std::optional<LogLevel>(LogLevel::FromString(*finalMinimum));
  // Without a minimum, the final level or Trace is used, and the maximum defaults to Fatal. For
  // example, finalMinLevel="Warn" alone enables Warn through Fatal and sets the final minimum to
  // Warn.
  const LogLevel low = !IsBlank(minimum) ? LogLevel::FromString(*minimum) : finalLevel.value_or(LogLevel::Trace);
  const LogLevel high = !IsBlank(maximum) ? LogLevel::FromString(*maximum) : LogLevel::Fatal;
  rule.EnableLoggingForLevels(low, high);
  if (finalLevel.has_value()) rule.SetFinalMinLevel(*finalLevel);
}

void LoggingConfigurationParser::ParseLoggingRuleTargets(const std::string& writeTargets, LoggingRule& rule) {
  // Variables are expanded before the list is split, so a variable may contain several
  // comma-separated names.
  const std::string list(Platform::Trim(ExpandSimpleVariables(writeTargets)));
  if (list.empty()) return;
  for (const std::string& name : SplitAndTrimTokens(list, ',')) {
    if (auto target = FindTargetByName(name)) {
      rule.Targets().Add(std::move(target));
    } else {
      // A missing target is reported under the rule name, or under the logger pattern when the
      // rule has no name. The remaining names are still looked up.
      const std::string owner = !Text(rule.RuleName()).empty() ? *rule.RuleName() : rule.LoggerNamePattern();
      RaiseProblem("Target '" + name + "' not found for logging rule: " + owner + ".");
    }
  }
}

void LoggingConfigurationParser::ParseLoggingRuleChildren(ValidatedConfigurationElement& element, LoggingRule& rule,
                                                          const std::optional<std::string>& filterDefaultAction) {
  for (std::size_t index = 0; index < element.ChildCount(); ++index) {
    const ElementPtr child = element.ValidatedChildAt(index);
    if (Extensions::MatchesName(child.get(), "filters")) {
      ParseLoggingRuleFilters(rule, *child, filterDefaultAction);
    } else if ((Extensions::MatchesName(child.get(), "logger") && Extensions::MatchesName(&element, "logger")) ||
               (Extensions::MatchesName(child.get(), "rule") && Extensions::MatchesName(&element, "rule"))) {
      // Nested rules are parsed recursively and attached to this rule's children, not to the
      // configuration's rule list.
      if (auto childRule = ParseRuleElement(*child)) rule.ChildRules().Add(std::move(childRule));
    } else {
      RaiseProblem("Unrecognized child element '" + child->Name() + "' for element '" + element.Name() +
                   "' in section 'rules'");
    }
  }
}

void LoggingConfigurationParser::ParseLoggingRuleFilters(LoggingRule& rule, ValidatedConfigurationElement& filtersElement,
                                                         const std::optional<std::string>& filterDefaultAction) {
  Extensions::AssertName(&filtersElement, {"filters"});
  // The default action is looked up in this order: defaultAction on the filters element, then
  // FilterDefaultAction on it, then the rule's own filterDefaultAction attribute.
  std::optional<std::string> action = filtersElement.GetOptionalValue("defaultAction", std::nullopt);
  if (!action.has_value()) action = filtersElement.GetOptionalValue("FilterDefaultAction", std::nullopt);
  if (!action.has_value()) action = filterDefaultAction;
  if (action.has_value()) {
    Filters::FilterResult result{};
    if (Platform::TryParseEnum(*action, true, result)) {
      rule.SetFilterDefaultAction(result);
    } else {
      // An unparsable action leaves the rule's default action unchanged and is reported under the
      // rule name or logger pattern.
      const std::string owner = !Text(rule.RuleName()).empty() ? *rule.RuleName() : rule.LoggerNamePattern();
      RaiseProblem("Failed to parse Enum-value to assign property 'FilterDefaultAction'='" + *action +
                   "' for logging rule: " + owner + ".");
    }
  }
  for (std::size_t index = 0; index < filtersElement.ChildCount(); ++index) {
    const ElementPtr child = filtersElement.ValidatedChildAt(index);
    // The filter type comes from the "type" attribute, or else from the element name; an element
    // named "when" with no type creates type "when".
    const std::string type = child->GetOptionalValue("type", std::nullopt).value_or(child->Name());
    auto filter = FactoryCreateInstanceAs<Filters::Filter>(type, itemFactory_->FilterFactory());
    // A filter the factory could not create is skipped, and the remaining filters are still
    // processed.
    if (!filter) continue;
    ConfigureFromAttributesAndElements(*filter, *child);
    rule.Filters().Add(std::move(filter));
  }
}

void LoggingConfigurationParser::ValidateLoggingRuleFilters(const LoggingRule& rule) {
  const auto filters = rule.GetFiltersThreadSafe();
  // Only rules that have filters and a default action of Ignore are checked.
  if (filters->empty() || rule.FilterDefaultAction() != Filters::FilterResult::Ignore) return;
  for (const auto& filter : *filters) {
    const Filters::FilterResult action = filter->Action();
    // Any filter with an action other than Neutral, Ignore or IgnoreFinal passes the check.
    if (action != Filters::FilterResult::Neutral && action != Filters::FilterResult::Ignore &&
        action != Filters::FilterResult::IgnoreFinal) {
      return;
    }
  }
  // Reached when every filter's action is Neutral, Ignore or IgnoreFinal while the default is
  // Ignore, and the problem names the rule.
  RaiseProblem(Platform::Format(Platform::CultureInfo::InvariantCulture(),
                                "LoggingRule where all filters and FilterDefaultAction=Ignore : {0}", rule.ToString()));
}

}  // namespace Inkwell::Config
