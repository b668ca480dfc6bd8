// PropertyHelper: turns option text ("uppercase=true", an XML attribute) into a typed property
// value of a configuration item and stores it; tells which properties an item class offers under
// which names, and whether a type counts as a configuration item.
//
// Property tables (TryLookupConfigItemProperties) are built from the item registry's table
// (ConfigurationItemFactory::TryGetTypeProperties) and cached for the process, a class that is no
// configuration item as "none". A table is built outside the cache's lock (so the registry's lock
// is never taken inside it); two threads that build one class at once keep the first table. Besides the property names a table
// may hold the empty name (the default parameter of a layout renderer) and the element name of an
// array parameter.
//
// SetPropertyFromString converts, in this order, the first that applies: the conversion table
// (PropertyConversionMapper), the array-parameter refusal, enumerations, the type's FromText hook
// for types that are not simple, flat lists ("a,b,c" into a collection property), the FromText
// hook as the type's converter, the platform's general ChangeType; every failure becomes
// InkwellConfigurationException "'<class>' cannot assign property '<name>'='<text>'. Error: ...".
//
// Example:
//   auto& registry = ConfigurationItemFactory::Default();
//   const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(registry, *item, "uppercase");
//   if (property) PropertyHelper::SetPropertyFromString(*item, *property, "true", registry);
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "logging/config/ConfigurationItemFactory.h"
#include "platform/Object.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {

// The conversion table of SetPropertyFromString's first step: property type -> function from
// (text, registry) to a value of that type. It starts with the rows for text, 32-bit integers,
// booleans, encodings, cultures, types, line endings and URIs; the layout and condition parts of
// the library add their types through Register (layouts, typed layouts by their generic definition
// through RegisterGeneric, condition expressions). Registration may happen at any time from any
// thread; a later row for the same type replaces the earlier one.
class PropertyConversionMapper {
 public:
  using Conversion = std::function<Platform::Value(std::string_view text, ConfigurationItemFactory& registry)>;
  // For generic instances: also given the constructed type ("Inkwell.Layouts.Layout`1[System.Int32]").
  using GenericConversion = std::function<Platform::Value(const Platform::TypeInfo& type, std::string_view text,
                                                          ConfigurationItemFactory& registry)>;

  static PropertyConversionMapper& Instance();

  void Register(const Platform::TypeInfo& type, Conversion conversion);
  // A conversion for every constructed form of a generic class, named by its definition (the full
  // name before '[', "Inkwell.Layouts.Layout`1").
  void RegisterGeneric(std::string genericDefinitionName, GenericConversion conversion);

  // The converted value when the table has the type; nullopt otherwise. Conversion errors pass.
  std::optional<Platform::Value> TryConvert(const Platform::TypeInfo& type, std::string_view text,
                                            ConfigurationItemFactory& registry) const;

 private:
  PropertyConversionMapper();

  mutable std::mutex mutex_;
  std::unordered_map<const Platform::TypeInfo*, std::shared_ptr<const Conversion>> rows_;
  std::unordered_map<std::string, std::shared_ptr<const GenericConversion>> genericRows_;
};

class PropertyHelper {
 public:
  PropertyHelper() = delete;

  using PropertyTable = Config::PropertyTable;

  // Converts text to the property's type and stores it on object (see the top of this file).
  static void SetPropertyFromString(Platform::Object& object, const Platform::PropertyDescriptor& property,
                                    std::string_view text, ConfigurationItemFactory& registry);

  // Stores an already typed value. A collection property given an IEnumerable value is assigned
  // its items through its collection accessor (a new collection of the member's own type). A
  // setter's own exception becomes InkwellConfigurationException "'<class>' cannot assign property
  // '<name>'" with it as inner error; any other failure "... '<name>'. Error=<message>". The class
  // name is empty when object is null.
  static void SetPropertyValueForObject(Platform::Object* object, const Platform::Value& value,
                                        const Platform::PropertyDescriptor& property);

  // The property of that name in the object's configurable property table (the empty name finds a
  // renderer's default parameter); for a class without a table, a readable property by name
  // ignoring case. nullptr when none.
  static const Platform::PropertyDescriptor* TryGetPropertyInfo(ConfigurationItemFactory& registry,
                                                                const Platform::Object& object,
                                                                std::string_view propertyName);

  // False for null and simple types (type code other than Object, CultureInfo, Type, Encoding,
  // LogLevel); true for ISupportsInitialize and IEnumerable types and for classes with a table.
  static bool IsConfigurationItemType(ConfigurationItemFactory& registry, const Platform::TypeInfo* type);
  static bool IsSimpleType(const Platform::TypeInfo* type);

  // The class's cached configurable property table, or null.
  static std::shared_ptr<const PropertyTable> TryLookupConfigItemProperties(ConfigurationItemFactory& registry,
                                                                           const Platform::TypeInfo& type);
  // The same, or an empty table.
  static std::shared_ptr<const PropertyTable> GetAllConfigItemProperties(ConfigurationItemFactory& registry,
                                                                        const Platform::TypeInfo& type);

  // The type's converter (its FromText hook) applied to text under the invariant culture, when the
  // type is no convertible scalar and cannot take text as it is. False when it does not apply.
  static bool TryTypeConverterConversion(const Platform::TypeInfo& type, std::string_view text,
                                         Platform::Value& value);
};

}  // namespace Inkwell::Config
