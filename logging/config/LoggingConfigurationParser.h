// LoggingConfigurationParser: turns the root element of a logging configuration (an
// ILoggingConfigurationElement tree, usually XmlParserConfigurationElement) into this live
// configuration: settings of the log factory and of the internal logger from the root's values,
// extensions, variables, the time source, targets (with wrappers, groups, default wrappers and
// default parameters) and rules with their filters. It knows nothing about files or XML syntax;
// the XML configuration derives from it and adds its own sections through ParseInkwellSection.
//
// Order within one root (LoadConfig):
//   1. root values, with ThrowExceptions, ThrowConfigExceptions, InternalLogLevel, InternalLogFile
//      and InternalLogToConsole first (the error policy and the internal log are in place before
//      anything else is read);
//   2. every extensions child;
//   3. the other children in document order (ParseInkwellSection); rules children are collected;
//   4. the collected rules, all inserted from one position: the rule count when the first rules
//      child was met (so rules of earlier roots stay in front, and a second rules child of one
//      root lands in front of the first).
//
// Errors: every configuration problem is an InkwellConfigurationException handed to
// MustThrowConfigException: thrown when the exception policy or the factory's
// ThrowConfigExceptions (unset: ThrowExceptions) says so, otherwise logged and the faulty piece is
// skipped. Out of memory always passes. An unknown level name in a rule ends the parse, and so do
// variables that expanded past their bound for all of a configuration
// (ConfigVariablesDictionary::ThrowIfPastTotalExpansionLength, checked after each child of the
// root and after the rules), whatever the policy. What was applied before a thrown problem stays
// applied.
//
// Items are created through an item registry (ConfigurationItemFactory::Default() unless one is
// given) and configured from values (properties from text, "${var}" expanded; a value that is
// exactly one reference to a variable holding a layout object of a fitting type assigns that
// object) and child elements (list items, layouts, filters, nested objects, in that order).
//
// Wrappers derive from Targets::Wrappers::WrapperTargetBase, groups from CompoundTargetBase; the
// async switch skips a target that is exactly an AsyncTargetWrapper (typeid).
//
// Example (a derived class reads the elements; see XmlParserConfigurationElement):
//   auto configuration = std::make_shared<LoggingConfigurationParser>(factory.get());
//   configuration->LoadConfig(root, "/etc/quillon");
//   factory->SetConfiguration(configuration);
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "logging/LogLevel.h"
#include "logging/config/Factory.h"
#include "logging/config/ILoggingConfigurationElement.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/ValidatedConfigurationElement.h"
#include "platform/Text.h"

namespace Platform {
class PropertyDescriptor;
class TypeInfo;
}  // namespace Platform

namespace Inkwell {
class LogFactory;
}

namespace Inkwell::Layouts {
class Layout;
class SimpleLayout;
}  // namespace Inkwell::Layouts

namespace Inkwell::Filters {
class Filter;
}

namespace Inkwell::Targets::Wrappers {
class CompoundTargetBase;
class WrapperTargetBase;
}  // namespace Inkwell::Targets::Wrappers

namespace Inkwell::Config {

class ConfigurationItemFactory;
class Factory;
class LoggingRule;

class LoggingConfigurationParser : public LoggingConfiguration {
 public:
  using ValidatedConfigurationElement = Config::ValidatedConfigurationElement;
  using ElementPtr = std::shared_ptr<ValidatedConfigurationElement>;

  // `logFactory`: the factory whose settings the root values change and whose exception settings
  // decide (null: the log manager's shared factory). `itemFactory`: the registry items are made
  // through (null: ConfigurationItemFactory::Default()); it must outlive the parser.
  explicit LoggingConfigurationParser(Inkwell::LogFactory* logFactory = nullptr, ConfigurationItemFactory* itemFactory = nullptr);
  ~LoggingConfigurationParser() override;

  // Parses one inkwell element into this configuration. `baseDirectory`: the folder relative
  // extension paths are read from (the configuration file's folder), or none.
  void LoadConfig(const LoggingConfigurationElementPtr& inkwellElement, const std::optional<std::string>& baseDirectory);

  // The factory whose settings this configuration changes, held while the pointer is (never null);
  // ObjectDisposedException once it is destroyed.
  std::shared_ptr<Inkwell::LogFactory> OwningLogFactory() const { return settingsFactory_.Get(); }
  ConfigurationItemFactory& ItemFactory() const noexcept { return *itemFactory_; }

  // ---- Policies (also for derived parsers) ----

  // Whether a problem is thrown: the exception policy (logs it once), else the factory's
  // ThrowConfigExceptions (unset: ThrowExceptions).
  bool MustThrowConfigException(const std::exception_ptr& exception) const;
  // Builds InkwellConfigurationException(message, inner) and throws it when MustThrowConfigException says so.
  void RaiseProblem(std::string message, std::exception_ptr inner = nullptr) const;
  // "true"/"false" ignoring case after trimming; anything else (also empty) raises "'{0}' hasn't a
  // valid boolean value '{1}'. {2} will be used" and gives the default.
  bool ParseBooleanValue(std::string_view key, std::optional<std::string_view> value, bool defaultValue) const;
  // LogLevel::FromString of the trimmed value; a failure raises "Property '{0}' assigned invalid
  // LogLevel value '{1}'. Fallback to '{2}'" and gives the fallback.
  LogLevel ParseLogLevelSafe(std::string_view key, std::optional<std::string_view> value, const LogLevel& fallback) const;
  // True for a value that is not blank; otherwise raises "Property '<property>' has blank value,
  // for element '<element>' in section '<section>'" and gives false.
  bool AssertNonEmptyValue(std::optional<std::string_view> value, std::string_view propertyName,
                           std::string_view elementName, std::string_view sectionName) const;

  // ---- Rules ----

  // A rule from one element inside rules (none when it is ignored or disabled).
  std::shared_ptr<LoggingRule> ParseRuleElement(ValidatedConfigurationElement& element);
  // Inserts the rules of the element from the position (at most the rule count), in order.
  void ParseRulesElement(ValidatedConfigurationElement& rulesElement, std::size_t insertPosition);

  // ---- Items ----

  // Creates an item of the factory's kind by type name ("${var}" expanded, "type, module" loads the
  // module when the type is not known yet). None when the problem was not thrown.
  std::shared_ptr<Platform::Object> FactoryCreateInstance(std::string_view typeName, Factory& factory);
  template <typename T>
  std::shared_ptr<T> FactoryCreateInstanceAs(std::string_view typeName, Factory& factory);
  // The element's values (except "type") as properties, then each child element.
  void ConfigureFromAttributesAndElements(Platform::Object& item, ValidatedConfigurationElement& element);
  void ConfigureObjectFromAttributes(Platform::Object& item, const ValidatedConfigurationElement& element, bool skipType);
  void SetPropertyValueFromString(Platform::Object* item, std::string_view propertyName, const std::string& value,
                                  const ValidatedConfigurationElement& element);
  void SetPropertyValuesFromElement(Platform::Object* item, ValidatedConfigurationElement& child,
                                    const ValidatedConfigurationElement& parent);
  // A layout for a property of `requestedType` from an element with a type value, or none.
  std::shared_ptr<Layouts::Layout> TryCreateLayoutInstance(ValidatedConfigurationElement& element,
                                                           const Platform::TypeInfo& requestedType);
  // The short path of a SimpleLayout element: no children, two values, "text" first or last.
  std::shared_ptr<Layouts::Layout> TryCreateSimpleLayoutInstance(const ValidatedConfigurationElement& element);
  std::shared_ptr<Filters::Filter> TryCreateFilterInstance(ValidatedConfigurationElement& element,
                                                           const Platform::TypeInfo& requestedType);
  // Compiles the text with the registry (the factory's ThrowConfigExceptions as throw policy).
  std::shared_ptr<Layouts::SimpleLayout> CreateSimpleLayout(std::optional<std::string_view> text) const;
  // Loads the module and registers its items without prefix; false after reporting a failure.
  bool RegisterExtensionFromAssemblyName(std::string_view assemblyName, std::string_view typeText);

  std::string ToString() const override { return LoggingConfiguration::ToString(); }

 protected:
  // Handles one child of the root; false when the element is unknown.
  virtual bool ParseInkwellSection(const ElementPtr& element);

  // The text with "${var}" references expanded.
  std::string ExpandSimpleVariables(std::optional<std::string_view> text) const;

 private:
  using DefaultParameters = std::unordered_map<std::string, ElementPtr, Platform::OrdinalIgnoreCaseHash,
                                               Platform::OrdinalIgnoreCaseEqual>;

  void SetInkwellElementSettings(ValidatedConfigurationElement& inkwellElement);
  void ParseExtensionsElement(ValidatedConfigurationElement& element, const std::optional<std::string>& baseDirectory);
  void ParseVariablesElement(ValidatedConfigurationElement& element);
  void ParseVariableElement(ValidatedConfigurationElement& element);
  void ParseTimeElement(ValidatedConfigurationElement& element);

  void EnableLevelsForRule(LoggingRule& rule, const std::optional<std::string>& levels,
                           const std::optional<std::string>& minLevel, const std::optional<std::string>& maxLevel,
                           const std::optional<std::string>& finalMinLevel);
  std::shared_ptr<Layouts::Layout> ParseLevelLayout(const std::string& text);
  void ParseLoggingRuleTargets(const std::string& writeTargets, LoggingRule& rule);
  void ParseLoggingRuleChildren(ValidatedConfigurationElement& element, LoggingRule& rule,
                                const std::optional<std::string>& filterDefaultAction);
  void ParseLoggingRuleFilters(LoggingRule& rule, ValidatedConfigurationElement& filtersElement,
                               const std::optional<std::string>& filterDefaultAction);
  void ValidateLoggingRuleFilters(const LoggingRule& rule);

  bool AddArrayItemFromElement(Platform::Object& item, const Platform::PropertyDescriptor& property,
                               ValidatedConfigurationElement& element);
  std::shared_ptr<Platform::Object> ParseArrayItemFromElement(const Platform::TypeInfo& itemType,
                                                              ValidatedConfigurationElement& element);
  bool SetLayoutFromElement(Platform::Object& item, const Platform::PropertyDescriptor& property,
                            ValidatedConfigurationElement& element);
  bool SetFilterFromElement(Platform::Object& item, const Platform::PropertyDescriptor& property,
                            ValidatedConfigurationElement& element);
  std::shared_ptr<Platform::Object> TryGetPropertyValue(Platform::Object& item, const Platform::PropertyDescriptor& property);
  // The object held by the variable a value refers to as a whole, when it fits the type.
  std::shared_ptr<Platform::Object> TryLookupVariableObject(const std::optional<std::string>& variableName,
                                                            const Platform::TypeInfo& requestedType);

  // ---- Targets section ----
  void ParseTargetsElement(ValidatedConfigurationElement& targetsElement);
  void AddNewTargetFromConfig(const std::string& typeName, ValidatedConfigurationElement& element, bool asyncWrap,
                              const DefaultParameters* defaultParameters, const ElementPtr& defaultWrapperElement);
  std::shared_ptr<Targets::Target> CreateTargetType(std::string_view typeName);
  void ParseTargetElement(Targets::Target& target, ValidatedConfigurationElement& element,
                          const DefaultParameters* defaultParameters);
  bool ParseTargetWrapper(Targets::Wrappers::WrapperTargetBase& wrapper, ValidatedConfigurationElement& child,
                          const DefaultParameters* defaultParameters);
  bool ParseCompoundTarget(Targets::Wrappers::CompoundTargetBase& compound, ValidatedConfigurationElement& child,
                           const DefaultParameters* defaultParameters);
  std::shared_ptr<Targets::Target> WrapWithAsyncTargetWrapper(const std::shared_ptr<Targets::Target>& target);
  std::shared_ptr<Targets::Target> WrapWithDefaultWrapper(const std::shared_ptr<Targets::Target>& target,
                                                          ValidatedConfigurationElement& defaultWrapperElement);

  LogFactoryReference settingsFactory_;
  ConfigurationItemFactory* itemFactory_;
};

template <typename T>
std::shared_ptr<T> LoggingConfigurationParser::FactoryCreateInstanceAs(std::string_view typeName, Factory& factory) {
  std::shared_ptr<Platform::Object> item = FactoryCreateInstance(typeName, factory);
  if (!item) return nullptr;
  auto typed = std::dynamic_pointer_cast<T>(item);
  if (!typed) RaiseProblem("Failed to create " + std::string(factory.KindName()) + " of type: '" + std::string(typeName) + "' - Factory returned null");
  return typed;
}

}  // namespace Inkwell::Config
