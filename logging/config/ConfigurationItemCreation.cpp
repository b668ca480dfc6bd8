// LoggingConfigurationParser: making configuration items by type name and setting their
// properties from element values and child elements.
#include <exception>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/config/AssemblyExtensionLoader.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/LoggingConfigurationParser.h"
#include "logging/config/PropertyHelper.h"
#include "logging/filters/Filter.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutParser.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"

namespace Inkwell::Config {

namespace {

using Internal::ExceptionHelper;

// True for Layout and any type assignable to it. It decides whether an array item or a property
// element is built as a layout.
bool IsLayoutType(const Platform::TypeInfo& type) { return type.IsAssignableTo(Platform::TypeOf<Layouts::Layout>()); }

}  // namespace

// Expands variables for text where a whole-text reference is of no use, so the matching variable
// name is thrown away.
std::string LoggingConfigurationParser::ExpandSimpleVariables(std::optional<std::string_view> text) const {
  std::optional<std::string> matchingVariableName;
  return LoggingConfiguration::ExpandSimpleVariables(text, matchingVariableName);
}

// The type name is expanded and trimmed. For "Type, Assembly", the short name is tried first, and
// only if that yields nothing is the assembly loaded and the short name tried again. For example,
// "File, My.Ext" tries "File", then loads My.Ext and creates "File". Configuration errors are
// thrown only if MustThrowConfigException says so. Other errors become a raised problem. In both
// non-throwing cases the result is null.
std::shared_ptr<Platform::Object> LoggingConfigurationParser::FactoryCreateInstance(std::string_view typeName,
                                                                                   Factory& factory) {
  // Starts from the raw text so that the failure message still has a name if expansion itself
  // throws.
  std::string name(typeName);
  try {
    name = std::string(Platform::Trim(ExpandSimpleVariables(typeName)));
    const std::size_t comma = name.find(',');
    if (comma != std::string::npos) {
      const std::string shortName(Platform::Trim(std::string_view(name).substr(0, comma)));
      std::shared_ptr<Platform::Object> item;
      if (factory.TryCreateInstance(shortName, item) && item) return item;
      const std::string assemblyName(Platform::Trim(std::string_view(name).substr(comma + 1)));
      // After a failed load, or with an empty assembly part as in "File,", the whole text
      // including the comma goes to the factory.
      if (!assemblyName.empty() && RegisterExtensionFromAssemblyName(assemblyName, name)) name = shortName;
    }
    std::shared_ptr<Platform::Object> item = FactoryExtensions::CreateInstance(factory, name);
    // A factory that succeeds but yields null is turned into a configuration error, so it follows
    // the same throw-or-null policy.
    if (!item) {
      throw InkwellConfigurationException("Failed to create " + std::string(factory.KindName()) + " of type: '" + name +
                                          "' - Factory returned null");
    }
    return item;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Exceptions that must not be handled here leave before any reporting.
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    if (Platform::ExceptionIs<InkwellConfigurationException>(error)) {
      if (MustThrowConfigException(error)) throw;
      return nullptr;
    }
    RaiseProblem("Failed to create " + std::string(factory.KindName()) + " of type: " + name, error);
    return nullptr;
  }
}

// Returns true only when the assembly loaded, so the caller switches to the short type name. A
// failure is raised as a problem and gives false.
bool LoggingConfigurationParser::RegisterExtensionFromAssemblyName(std::string_view assemblyName,
                                                                   std::string_view typeText) {
  InternalLogger::Debug("Loading Assembly-Name '{0}' for type: {1}", assemblyName, typeText);
  try {
    itemFactory_->AssemblyLoader()->LoadAssemblyFromName(*itemFactory_, std::string(assemblyName), "");
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    RaiseProblem("Error loading extensions: " + std::string(assemblyName), error);
    return false;
  }
}

// Attributes are applied before child elements, and the type attribute is skipped because it
// already chose the class. Each child element is then treated as one property.
void LoggingConfigurationParser::ConfigureFromAttributesAndElements(Platform::Object& item,
                                                                    ValidatedConfigurationElement& element) {
  ConfigureObjectFromAttributes(item, element, true);
  for (std::size_t index = 0; index < element.ChildCount(); ++index) {
    SetPropertyValuesFromElement(&item, *element.ValidatedChildAt(index), element);
  }
}

void LoggingConfigurationParser::ConfigureObjectFromAttributes(Platform::Object& item,
                                                               const ValidatedConfigurationElement& element,
                                                               bool skipType) {
  for (const auto& [key, value] : element.Values()) {
    // "type" is matched trimmed and ignoring case, because it names the class rather than a
    // property.
    if (skipType && Platform::EqualsOrdinalIgnoreCase(Platform::Trim(key), "type")) continue;
    // An attribute with no value is set from an empty string.
    SetPropertyValueFromString(&item, key, value.value_or(std::string()), element);
  }
}

// Gives an object only when the text was one whole reference to a variable that is not exactly a
// simple layout and whose layout fits the requested type. Every other case returns null, so the
// caller falls back to converting text.
std::shared_ptr<Platform::Object> LoggingConfigurationParser::TryLookupVariableObject(
    const std::optional<std::string>& variableName, const Platform::TypeInfo& requestedType) {
  if (!variableName.has_value()) return nullptr;
  std::shared_ptr<Layouts::Layout> layout;
  if (!Variables().TryLookupDynamicVariable(*variableName, layout) || !layout) return nullptr;
  if (!layout->GetType().IsAssignableTo(requestedType)) return nullptr;
  return layout;
}

void LoggingConfigurationParser::SetPropertyValueFromString(Platform::Object* item, std::string_view propertyName,
                                                            const std::string& value,
                                                            const ValidatedConfigurationElement& element) {
  const std::string name(propertyName);
  try {
    // The null check sits inside the try, so a missing item follows the same throw-or-log policy
    // as any other configuration error.
    if (item == nullptr) {
      throw InkwellConfigurationException("'" + element.Name() + "' is null, and cannot assign property '" + name +
                                          "'='" + value + "'");
    }
    const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(*itemFactory_, *item, name);
    if (property == nullptr) {
      throw InkwellConfigurationException("'" + std::string(item->GetType().Name()) + "' cannot assign unknown property '" +
                                          name + "'='" + value + "'");
    }
    std::optional<std::string> variableName;
    // Expansion also reports a whole-text reference, such as "${json}", through variableName.
    const std::string expanded = LoggingConfiguration::ExpandSimpleVariables(value, variableName);
    // A matching layout variable is assigned as the object itself. Otherwise the expanded text is
    // converted to the property's type.
    if (auto object = TryLookupVariableObject(variableName, property->PropertyType())) {
      PropertyHelper::SetPropertyValueForObject(item, Platform::Value(std::move(object)), *property);
      return;
    }
    PropertyHelper::SetPropertyFromString(*item, *property, expanded, *itemFactory_);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    if (Platform::ExceptionIs<InkwellConfigurationException>(error)) {
      if (MustThrowConfigException(error)) throw;
      return;
    }
    // Errors that are not configuration errors are reported with the item type, the property, the
    // value and the section.
    RaiseProblem("'" + std::string(item != nullptr ? item->GetType().Name() : std::string_view()) +
                     "' cannot assign property '" + name + "'='" + value + "' in section '" + element.Name() +
                     "'. Error: " + Platform::ExceptionMessage(error),
                 error);
  }
}

// A child element fills a property in a fixed order: collection item, then layout, then filter,
// and last configuring in place the object the property already holds. If the property holds
// nothing, nothing is done.
void LoggingConfigurationParser::SetPropertyValuesFromElement(Platform::Object* item,
                                                              ValidatedConfigurationElement& child,
                                                              const ValidatedConfigurationElement& parent) {
  try {
    if (item == nullptr) {
      throw InkwellConfigurationException("'" + parent.Name() + "' is null, and cannot assign property '" + child.Name() +
                                          "' in section '" + parent.Name() + "'");
    }
    const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(*itemFactory_, *item, child.Name());
    if (property == nullptr) {
      throw InkwellConfigurationException("'" + std::string(item->GetType().Name()) + "' cannot assign unknown property '" +
                                          child.Name() + "' in section '" + parent.Name() + "'");
    }
    if (AddArrayItemFromElement(*item, *property, child)) return;
    if (SetLayoutFromElement(*item, *property, child)) return;
    if (SetFilterFromElement(*item, *property, child)) return;
    if (auto nested = TryGetPropertyValue(*item, *property)) ConfigureFromAttributesAndElements(*nested, child);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    if (Platform::ExceptionIs<InkwellConfigurationException>(error)) {
      if (MustThrowConfigException(error)) throw;
      return;
    }
    RaiseProblem("'" + std::string(item != nullptr ? item->GetType().Name() : std::string_view()) +
                     "' cannot assign property '" + child.Name() + "' in section '" + parent.Name() +
                     "'. Error: " + Platform::ExceptionMessage(error),
                 error);
  }
}

// Needs an ArrayParameter attribute, a collection accessor and an item type, and returns false
// otherwise so the next kind is tried. "<fields><field/><field/></fields>" under property Fields
// adds one item per child, while a lone "<field/>" element is itself a single item.
bool LoggingConfigurationParser::AddArrayItemFromElement(Platform::Object& item,
                                                         const Platform::PropertyDescriptor& property,
                                                         ValidatedConfigurationElement& element) {
  const Platform::Attribute* arrayParameter = property.FindAttribute(kArrayParameterAttribute);
  const Platform::CollectionAccessor* collection = property.Collection();
  if (arrayParameter == nullptr || collection == nullptr) return false;
  const Platform::TypeInfo* itemType = Platform::ValueTraits<const Platform::TypeInfo*>::Unbox(arrayParameter->Argument(0));
  if (itemType == nullptr) return false;
  // The name is compared ignoring case. A wrapper element without children falls through to being
  // one item.
  if (Platform::EqualsOrdinalIgnoreCase(element.Name(), property.Name()) && element.ChildCount() > 0) {
    for (std::size_t index = 0; index < element.ChildCount(); ++index) {
      collection->Add(item, Platform::Value(ParseArrayItemFromElement(*itemType, *element.ValidatedChildAt(index))));
    }
  } else {
    collection->Add(item, Platform::Value(ParseArrayItemFromElement(*itemType, element)));
  }
  return true;
}

std::shared_ptr<Platform::Object> LoggingConfigurationParser::ParseArrayItemFromElement(
    const Platform::TypeInfo& itemType, ValidatedConfigurationElement& element) {
  // A layout item type with a usable type attribute becomes a layout. Otherwise the item type
  // itself is created and configured.
  if (IsLayoutType(itemType)) {
    if (auto layout = TryCreateLayoutInstance(element, itemType)) return layout;
  }
  std::shared_ptr<Platform::Object> item;
  // Both a failed creation and a null result throw, which the calling setter handles under the
  // throw-or-log policy.
  if (!itemFactory_->TryCreateInstance(itemType, item) || !item) {
    throw InkwellConfigurationException("Factory returned null for " + itemType.FullName());
  }
  ConfigureFromAttributesAndElements(*item, element);
  return item;
}

bool LoggingConfigurationParser::SetLayoutFromElement(Platform::Object& item, const Platform::PropertyDescriptor& property,
                                                      ValidatedConfigurationElement& element) {
  auto layout = TryCreateLayoutInstance(element, property.PropertyType());
  if (!layout) return false;
  PropertyHelper::SetPropertyValueForObject(&item, Platform::Value(std::move(layout)), property);
  return true;
}

bool LoggingConfigurationParser::SetFilterFromElement(Platform::Object& item, const Platform::PropertyDescriptor& property,
                                                      ValidatedConfigurationElement& element) {
  auto filter = TryCreateFilterInstance(element, property.PropertyType());
  if (!filter) return false;
  PropertyHelper::SetPropertyValueForObject(&item, Platform::Value(std::move(filter)), property);
  return true;
}

// A getter that throws is raised as a problem and gives null, so the element is skipped and not
// configured.
std::shared_ptr<Platform::Object> LoggingConfigurationParser::TryGetPropertyValue(
    Platform::Object& item, const Platform::PropertyDescriptor& property) {
  try {
    return property.GetValue(item).AsObject();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    RaiseProblem("Failed getting property " + property.Name() + " for type: " + std::string(item.GetType().Name()), error);
    return nullptr;
  }
}

// Returns null unless the property takes a layout and the element names a type. A type that is a
// whole reference to a fitting variable returns that variable's layout without applying this
// element's values to it.
std::shared_ptr<Layouts::Layout> LoggingConfigurationParser::TryCreateLayoutInstance(
    ValidatedConfigurationElement& element, const Platform::TypeInfo& requestedType) {
  if (!IsLayoutType(requestedType)) return nullptr;
  const std::string type = LoggingConfigurationElementExtensions::GetConfigItemTypeAttribute(element);
  if (type.empty()) return nullptr;
  std::optional<std::string> variableName;
  const std::string expanded = LoggingConfiguration::ExpandSimpleVariables(type, variableName);
  if (auto object = TryLookupVariableObject(variableName, requestedType)) {
    // The object was already checked to be assignable to the layout-compatible requested type.
    return std::dynamic_pointer_cast<Layouts::Layout>(object);
  }
  // "SimpleLayout" written with only a text value is built directly. Any other form goes through
  // the layout factory.
  if (Platform::EqualsOrdinalIgnoreCase(expanded, "simplelayout")) {
    if (auto layout = TryCreateSimpleLayoutInstance(element)) return layout;
  }
  auto layout = FactoryCreateInstanceAs<Layouts::Layout>(expanded, itemFactory_->LayoutFactory());
  if (layout) ConfigureFromAttributesAndElements(*layout, element);
  return layout;
}

// Accepts only an element with no children and exactly two values, one of them named text (checked
// first then last), for example "<layout type='SimpleLayout' text='${message}'/>".
std::shared_ptr<Layouts::Layout> LoggingConfigurationParser::TryCreateSimpleLayoutInstance(
    const ValidatedConfigurationElement& element) {
  const auto& values = element.Values();
  if (element.ChildCount() != 0 || values.size() != 2) return nullptr;
  const ILoggingConfigurationElement::ValuePair* text = nullptr;
  if (Platform::EqualsOrdinalIgnoreCase(values.front().first, "text")) {
    text = &values.front();
  } else if (Platform::EqualsOrdinalIgnoreCase(values.back().first, "text")) {
    text = &values.back();
  } else {
    return nullptr;
  }
  const std::string expanded = ExpandSimpleVariables(text->second.value_or(std::string()));
  // Empty text after expansion gives the shared empty layout rather than a new one.
  if (expanded.empty()) return Layouts::Layout::Empty();
  // Compiled with no throw setting, whereas CreateSimpleLayout passes the settings factory's
  // ThrowConfigExceptions.
  auto compiled = Layouts::LayoutParser::CompileLayout(expanded, *itemFactory_, std::nullopt);
  auto layout = std::make_shared<Layouts::SimpleLayout>(std::move(compiled.Renderers), std::move(compiled.Text));
  layout->SetOriginalText(expanded);
  return layout;
}

std::shared_ptr<Layouts::SimpleLayout> LoggingConfigurationParser::CreateSimpleLayout(
    std::optional<std::string_view> text) const {
  // Absent text is compiled as an empty string. The original text kept on the layout is the text
  // as given, with no variable expansion.
  const std::string original(text.value_or(std::string_view()));
  auto compiled = Layouts::LayoutParser::CompileLayout(original, *itemFactory_, settingsFactory_->ThrowConfigExceptions());
  auto layout = std::make_shared<Layouts::SimpleLayout>(std::move(compiled.Renderers), std::move(compiled.Text));
  layout->SetOriginalText(original);
  return layout;
}

std::shared_ptr<Filters::Filter> LoggingConfigurationParser::TryCreateFilterInstance(
    ValidatedConfigurationElement& element, const Platform::TypeInfo& requestedType) {
  // Only properties that take a Filter qualify. The type text goes to FactoryCreateInstance, which
  // does its own variable expansion and assembly handling.
  if (!requestedType.IsAssignableTo(Platform::TypeOf<Filters::Filter>())) return nullptr;
  const std::string type = LoggingConfigurationElementExtensions::GetConfigItemTypeAttribute(element);
  if (type.empty()) return nullptr;
  auto filter = FactoryCreateInstanceAs<Filters::Filter>(type, itemFactory_->FilterFactory());
  if (filter) ConfigureFromAttributesAndElements(*filter, element);
  return filter;
}

}  // namespace Inkwell::Config
