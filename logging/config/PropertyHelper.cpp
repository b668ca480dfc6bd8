/*
 * Converts configuration text into typed property values and assigns them, and answers which types
 * are simple and which are configuration items. Text passes through a fixed order of converters,
 * starting with the process-wide PropertyConversionMapper table. Setting a property goes through
 * SetPropertyFromString, which converts and then calls SetPropertyValueForObject, and both wrap
 * failures in InkwellConfigurationException. Per-type property tables come from the registry and
 * are filtered by JudgeProperty. They are cached by type address for the life of the process, and
 * a null result is cached as well, so a type that is not a configuration item is judged only once.
 */
#include "logging/config/PropertyHelper.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/config/PropertyTypeConverter.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/internal/StringSplitter.h"
#include "logging/targets/LineEndingMode.h"
#include "platform/ChangeType.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/Encoding.h"
#include "platform/DateTimeOffset.h"
#include "platform/Exception.h"
#include "platform/Guid.h"
#include "platform/Number.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "platform/Uri.h"
#include "platform/Wordings.h"

namespace Inkwell::Config {

namespace {

using Platform::PropertyDescriptor;
using Platform::TypeInfo;
using Platform::Value;

constexpr std::string_view kLayoutRendererType = "Inkwell.LayoutRenderers.LayoutRenderer";

const Platform::CultureInfo& Invariant() { return Platform::CultureInfo::InvariantCulture(); }

std::string ClassNameOf(const Platform::Object* object) {
  return object == nullptr ? std::string() : std::string(object->GetType().Name());
}

bool Implements(const TypeInfo& type, const TypeInfo& interfaceType) { return type.IsAssignableTo(interfaceType); }

const TypeInfo& SupportsInitializeType() { return Platform::TypeOf<Internal::ISupportsInitialize>(); }

// Walks the type and its base chain by full name, so any type derived from LayoutRenderer counts.
bool IsLayoutRendererClass(const TypeInfo& type) {
  for (const TypeInfo* current = &type; current != nullptr; current = current->BaseType()) {
    if (current->FullName() == kLayoutRendererType) return true;
  }
  return false;
}

// ---- Cache of property tables ------------------------------------------------------------------

struct TableCache {
  std::mutex mutex;
  // Keyed by TypeInfo address. A null table is stored for types that are not configuration items,
  // so later lookups for them return null without rebuilding.
  std::unordered_map<const TypeInfo*, std::shared_ptr<const PropertyHelper::PropertyTable>> tables;
};

TableCache& PropertyTableCache() {
  static auto* cache = new TableCache();  // never destroyed: used until the process ends
  return *cache;
}

// One property's place in a configurable table: excluded, or included with an optional extra key.
struct Judgement {
  bool included = false;
  // A second key under which the included property is also entered: an empty string for a layout
  // renderer's default parameter, or the element name of an array parameter.
  std::optional<std::string> extraKey;
};

// The order of the checks decides the outcome. A layout renderer's default parameter, a simple
// type and an ISupportsInitialize type are included before the ignore attribute is consulted, so
// that attribute only drops other properties. An enumerable property with an ArrayParameter
// attribute gains its element name as an extra key.
Judgement JudgeProperty(const TypeInfo& owner, const PropertyDescriptor& property, bool layoutRenderer) {
  const TypeInfo& type = property.PropertyType();
  if (layoutRenderer && property.FindAttribute(kDefaultParameterAttribute) != nullptr) return {true, std::string()};
  if (PropertyHelper::IsSimpleType(&type)) return {true, std::nullopt};
  if (Implements(type, SupportsInitializeType())) return {true, std::nullopt};
  if (property.FindAttribute(kInkwellConfigurationIgnorePropertyAttribute) != nullptr) return {false, std::nullopt};
  if (Implements(type, Platform::TypeOf<Platform::IEnumerable>())) {
    if (const Platform::Attribute* array = property.FindAttribute(kArrayParameterAttribute)) {
      return {true, ArrayParameterElementName(*array)};
    }
  }
  (void)owner;
  return {true, std::nullopt};
}

std::shared_ptr<const PropertyHelper::PropertyTable> BuildConfigItemProperties(ConfigurationItemFactory& registry,
                                                                               const TypeInfo& type) {
  // The class attribute is looked up with inheritance (the true argument); types with neither it
  // nor ISupportsInitialize get a null table.
  if (!Implements(type, SupportsInitializeType()) &&
      type.FindAttribute(kInkwellConfigurationItemAttribute, true) == nullptr) {
    return nullptr;
  }
  std::shared_ptr<const PropertyHelper::PropertyTable> properties;
  std::shared_ptr<PropertyHelper::PropertyTable> built;
  try {
    properties = registry.TryGetTypeProperties(type);
    // A missing or empty registry table is returned as it is.
    if (!properties || properties->Empty()) return properties;

    const bool layoutRenderer = IsLayoutRendererClass(type);
    std::vector<std::pair<const std::string*, Judgement>> judged;
    bool changed = false;
    for (const auto& [name, property] : *properties) {
      Judgement judgement;
      try {
        judgement = JudgeProperty(type, *property, layoutRenderer);
      } catch (...) {
        // A property that cannot be judged is logged at Debug and left out, while the other
        // properties are still judged.
        if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
        InternalLogger::Debug(std::current_exception(), "Type reflection not possible for property {0} on type {1}",
                              name, type.FullName());
        judgement = Judgement{};
      }
      if (!judgement.included || judgement.extraKey) changed = true;
      judged.emplace_back(&name, std::move(judgement));
    }
    // When nothing is excluded and no extra key is needed, the registry's own table is shared
    // rather than copied.
    if (!changed) return properties;

    built = std::make_shared<PropertyHelper::PropertyTable>();
    for (const auto& [name, judgement] : judged) {
      if (!judgement.included) continue;
      // The name came from this same table, so the lookup cannot come back null.
      const PropertyDescriptor* property = *properties->Find(*name);
      built->Set(*name, property);
      if (judgement.extraKey) built->Set(*judgement.extraKey, property);
    }
    return built;
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    InternalLogger::Debug(std::current_exception(), "Type reflection not possible for type {0}", type.FullName());
    // A failure outside the per-property step returns whatever `built` holds, which is null if the
    // failure came before it was created.
    return built;
  }
}

// ---- Conversion steps ---------------------------------------------------------------------------

std::optional<Value> TryInkwellSpecificConversion(const TypeInfo& type, std::string_view text,
                                                  ConfigurationItemFactory& registry) {
  return PropertyConversionMapper::Instance().TryConvert(type, text, registry);
}

// A non-enum type or blank text returns nullopt so the next converter runs; a failed parse becomes
// an ArgumentException naming the type and the text.
std::optional<Value> TryGetEnumValue(const TypeInfo& type, std::string_view text) {
  if (!type.IsEnum() || Platform::IsNullOrWhiteSpace(text)) return std::nullopt;
  try {
    return Value::FromEnum(*type.Enum(), type.Enum()->Parse(text, true));
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    throw Platform::ArgumentException(
        "Failed parsing Enum " + std::string(type.Name()) + " from value: " + std::string(text),
        std::current_exception());
  }
}

bool IsAssignableValue(const Value& value, const TypeInfo& type) {
  // Null counts as assignable to any type.
  if (value.IsNull()) return true;
  const TypeInfo* valueType = value.GetType();
  return valueType != nullptr && valueType->IsAssignableTo(type);
}

std::optional<Value> TryImplicitConversion(const TypeInfo& type, std::string_view text) {
  // Simple types and types without a FromText hook are skipped. A result that is not assignable to
  // the type, or a conversion that throws and is logged as a warning, falls through to the next
  // converter.
  if (PropertyHelper::IsSimpleType(&type) || !type.Conversions().FromText) return std::nullopt;
  try {
    std::optional<Value> value = type.Conversions().FromText(text, Invariant());
    if (value && IsAssignableValue(*value, type)) return value;
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    InternalLogger::Warn(std::current_exception(), "Implicit Conversion Failed of {0} to {1}", std::string(text),
                         type.FullName());
  }
  return std::nullopt;
}

std::optional<Value> TryTypeConverter(const TypeInfo& type, std::string_view text) {
  Value value;
  if (PropertyHelper::TryTypeConverterConversion(type, text, value)) return value;
  return std::nullopt;
}

// Converters of the platform's value types that have no text hook of their own (time spans, GUIDs,
// dates with offset), read under the invariant culture.
using KnownTextConverter = Value (*)(std::string_view text);

// Matched by TypeInfo identity (address), not by name.
KnownTextConverter KnownConverter(const TypeInfo& type) {
  if (&type == &Platform::TypeOf<Platform::TimeSpan>()) {
    return [](std::string_view text) { return Value(Platform::TimeSpan::Parse(text, Invariant())); };
  }
  if (&type == &Platform::TypeOf<Platform::Guid>()) {
    return [](std::string_view text) { return Value(Platform::Guid::Parse(text)); };
  }
  if (&type == &Platform::TypeOf<Platform::DateTimeOffset>()) {
    return [](std::string_view text) { return Value(Platform::DateTimeOffset::Parse(text, Invariant())); };
  }
  return nullptr;
}

Value ChangeTypeOfText(const TypeInfo& type, std::string_view text) {
  return Platform::ChangeType(Value(std::string(text)), type, Invariant());
}

// One item of a flat list: the conversion table, enumerations, implicit conversion, the type's
// converter, the general change of type.
Value ConvertListItem(const TypeInfo& itemType, std::string_view text, ConfigurationItemFactory& registry) {
  if (auto value = TryInkwellSpecificConversion(itemType, text, registry)) return std::move(*value);
  if (auto value = TryGetEnumValue(itemType, text)) return std::move(*value);
  if (auto value = TryImplicitConversion(itemType, text)) return std::move(*value);
  if (auto value = TryTypeConverter(itemType, text)) return std::move(*value);
  return ChangeTypeOfText(itemType, text);
}

std::optional<Value> TryFlatListConversion(const Platform::Object& object, const PropertyDescriptor& property,
                                           const TypeInfo& type, std::string_view text,
                                           ConfigurationItemFactory& registry) {
  // Applies only when the type is a collection with a known element type and the property has a
  // collection accessor.
  if (!type.IsCollection() || type.ElementType() == nullptr || property.Collection() == nullptr) return std::nullopt;
  try {
    std::vector<Value> items;
    // The text is split at commas, with single quotes and backslashes as passed to SplitQuoted. A
    // failure in any item fails the whole list with a message naming the property, the class and
    // the text.
    for (const std::string& part : Internal::StringSplitter::SplitQuoted(text, ',', '\'', '\\')) {
      items.push_back(ConvertListItem(*type.ElementType(), part, registry));
    }
    return Value(Platform::MakeCollection(std::move(items)));
  } catch (...) {
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    throw InkwellConfigurationException(
        Platform::Format(Invariant(), "Failed to parse collection for property '{0}' on {1} with value '{2}'",
                         property.Name(), ClassNameOf(&object), std::string(text)),
        std::current_exception());
  }
}

Value ConvertText(const Platform::Object& object, const PropertyDescriptor& property, const TypeInfo& type,
                  std::string_view text, ConfigurationItemFactory& registry) {
  // The table runs first, so a type it handles is converted before the ArrayParameter check; every
  // other array property rejects scalar text.
  if (auto value = TryInkwellSpecificConversion(type, text, registry)) return std::move(*value);
  if (property.FindAttribute(kArrayParameterAttribute) != nullptr) {
    throw InkwellConfigurationException("'" + ClassNameOf(&object) + "' cannot assign property '" + property.Name() +
                                        "', because property of type array and not scalar value: '" +
                                        std::string(text) + "'.");
  }
  if (auto value = TryGetEnumValue(type, text)) return std::move(*value);
  if (auto value = TryImplicitConversion(type, text)) return std::move(*value);
  if (auto value = TryFlatListConversion(object, property, type, text, registry)) return std::move(*value);
  if (auto value = TryTypeConverter(type, text)) return std::move(*value);
  return ChangeTypeOfText(type, text);
}

// ---- Rows of the conversion table ---------------------------------------------------------------

Value ConvertInt32(std::string_view text, ConfigurationItemFactory&) {
  // Surrounding spaces are trimmed before parsing, so " 42 " reads as 42.
  return Value(Platform::Int32::Parse(Platform::Trim(text)));
}

Value ConvertBoolean(std::string_view text, ConfigurationItemFactory&) {
  return Platform::ChangeType(Value(std::string(Platform::Trim(text))), Platform::TypeCode::Boolean, Invariant());
}

Value ConvertType(std::string_view text, ConfigurationItemFactory&) {
  // The trimmed text is taken as a registered type name; the result is boxed as a TypeInfo
  // pointer.
  const TypeInfo& type = Platform::TypeRegistry::Instance().GetType(Platform::Trim(text));
  return Platform::ValueTraits<const TypeInfo*>::Box(&type);
}

Value ConvertLineEndingMode(std::string_view text, ConfigurationItemFactory&) {
  return Platform::ValueTraits<Targets::LineEndingMode>::Box(Targets::LineEndingMode::FromString(Platform::Trim(text)));
}

Value ConvertUri(std::string_view text, ConfigurationItemFactory&) {
  // The URI must be absolute.
  return Platform::ValueTraits<Platform::Uri>::Box(Platform::Uri(Platform::Trim(text), Platform::UriKind::Absolute));
}

Value ConvertEncoding(std::string_view text, ConfigurationItemFactory&) {
  return Platform::ValueTraits<std::shared_ptr<const Platform::Encoding>>::Box(
      PropertyTypeConverter::ConvertToEncoding(text));
}

Value ConvertCulture(std::string_view text, ConfigurationItemFactory&) {
  return Platform::ValueTraits<const Platform::CultureInfo*>::Box(PropertyTypeConverter::ConvertToCultureInfo(text));
}

}  // namespace

// ---- PropertyConversionMapper -------------------------------------------------------------------

PropertyConversionMapper::PropertyConversionMapper() {
  rows_[&Platform::TypeOf<std::shared_ptr<const Platform::Encoding>>()] =
      std::make_shared<const Conversion>(&ConvertEncoding);
  // Strings are copied without trimming, unlike the numeric, boolean, type, line ending and URI
  // rows.
  rows_[&Platform::TypeOf<std::string>()] = std::make_shared<const Conversion>(
      [](std::string_view text, ConfigurationItemFactory&) { return Value(std::string(text)); });
  rows_[&Platform::TypeOf<int32_t>()] = std::make_shared<const Conversion>(&ConvertInt32);
  rows_[&Platform::TypeOf<bool>()] = std::make_shared<const Conversion>(&ConvertBoolean);
  rows_[&Platform::TypeOf<const Platform::CultureInfo*>()] = std::make_shared<const Conversion>(&ConvertCulture);
  rows_[&Platform::TypeOf<const TypeInfo*>()] = std::make_shared<const Conversion>(&ConvertType);
  rows_[&Platform::TypeOf<Targets::LineEndingMode>()] = std::make_shared<const Conversion>(&ConvertLineEndingMode);
  rows_[&Platform::TypeOf<Platform::Uri>()] = std::make_shared<const Conversion>(&ConvertUri);
}

PropertyConversionMapper& PropertyConversionMapper::Instance() {
  // Already built with the fixed rows on first use; Register and RegisterGeneric add to it later.
  static auto* mapper = new PropertyConversionMapper();  // never destroyed: used until the process ends
  return *mapper;
}

void PropertyConversionMapper::Register(const TypeInfo& type, Conversion conversion) {
  // The row is built outside the lock; it replaces any earlier row for the same type.
  auto row = std::make_shared<const Conversion>(std::move(conversion));
  std::lock_guard lock(mutex_);
  rows_[&type] = std::move(row);
}

void PropertyConversionMapper::RegisterGeneric(std::string genericDefinitionName, GenericConversion conversion) {
  auto row = std::make_shared<const GenericConversion>(std::move(conversion));
  std::lock_guard lock(mutex_);
  // Keyed by the part of a generic instance's full name before its first '['.
  genericRows_[std::move(genericDefinitionName)] = std::move(row);
}

std::optional<Value> PropertyConversionMapper::TryConvert(const TypeInfo& type, std::string_view text,
                                                          ConfigurationItemFactory& registry) const {
  std::shared_ptr<const Conversion> row;
  std::shared_ptr<const GenericConversion> genericRow;
  {
    std::lock_guard lock(mutex_);
    // An exact row wins over a generic row, and a generic row is tried only for generic instances,
    // and only when any are registered.
    if (auto found = rows_.find(&type); found != rows_.end()) {
      row = found->second;
    } else if (type.Category() == Platform::TypeCategory::GenericInstance && !genericRows_.empty()) {
      const std::string& name = type.FullName();
      // The full name is cut at its first '['; a name without one is used whole.
      const std::string definition = name.substr(0, name.find('['));
      if (auto generic = genericRows_.find(definition); generic != genericRows_.end()) genericRow = generic->second;
    }
  }
  // The conversion runs outside the lock: it may parse a layout, which may look up conversions.
  if (row) return (*row)(text, registry);
  if (genericRow) return (*genericRow)(type, text, registry);
  return std::nullopt;
}

// ---- PropertyHelper -----------------------------------------------------------------------------

void PropertyHelper::SetPropertyFromString(Platform::Object& object, const PropertyDescriptor& property,
                                           std::string_view text, ConfigurationItemFactory& registry) {
  Value value;
  try {
    const TypeInfo& declared = property.PropertyType();
    // For a nullable type with a known element type, the element type drives the conversion.
    const bool nullable = declared.IsNullable() && declared.ElementType() != nullptr;
    const TypeInfo& type = nullable ? *declared.ElementType() : declared;
    // Blank text for a nullable property skips conversion and leaves the value null, so the
    // property is assigned null.
    if (!(nullable && Platform::IsNullOrWhiteSpace(text))) value = ConvertText(object, property, type, text, registry);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    throw InkwellConfigurationException("'" + ClassNameOf(&object) + "' cannot assign property '" + property.Name() +
                                            "'='" + std::string(text) +
                                            "'. Error: " + Platform::ExceptionMessage(error),
                                        error);
  }
  SetPropertyValueForObject(&object, value, property);
}

// Runs in two phases: checks whose failures report the error message, then the assignment, whose
// failure reports only the class and property, with the cause attached.
void PropertyHelper::SetPropertyValueForObject(Platform::Object* object, const Value& value,
                                               const PropertyDescriptor& property) {
  const Platform::IEnumerable* items = nullptr;
  try {
    if (object == nullptr) throw Platform::InvalidOperationException(Platform::Wordings::MethodNeedsTarget);
    // A read-only property is passed to SetValue only to raise the platform's own error.
    if (!property.CanWrite()) property.SetValue(*object, value);  // raises "Property set method not found."
    // A collection property given an enumerable value is filled from a snapshot of its items
    // instead of being assigned the object; the type check below is skipped for it.
    if (property.Collection() != nullptr && value.AsObject() != nullptr) {
      items = dynamic_cast<const Platform::IEnumerable*>(value.AsObject().get());
    }
    if (items == nullptr && !IsAssignableValue(value, property.PropertyType())) {
      throw Platform::ArgumentException("Object of type '" + value.GetType()->FullName() +
                                        "' cannot be converted to type '" + property.PropertyType().FullName() + "'.");
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    throw InkwellConfigurationException("'" + ClassNameOf(object) + "' cannot assign property '" + property.Name() +
                                            "'. Error=" + Platform::ExceptionMessage(error),
                                        error);
  }
  try {
    if (items != nullptr) {
      const std::vector<Value> snapshot = items->GetItems();
      property.Collection()->Assign(*object, snapshot);
    } else {
      property.SetValue(*object, value);
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    throw InkwellConfigurationException("'" + ClassNameOf(object) + "' cannot assign property '" + property.Name() + "'",
                                        error);
  }
}

// A configuration item type is answered only from its table, where a miss gives null. Other types
// fall back to reflection, logged at Debug, which accepts only a readable property that is not
// indexed.
const PropertyDescriptor* PropertyHelper::TryGetPropertyInfo(ConfigurationItemFactory& registry,
                                                             const Platform::Object& object,
                                                             std::string_view propertyName) {
  const TypeInfo& type = object.GetType();
  if (auto table = TryLookupConfigItemProperties(registry, type)) {
    const PropertyDescriptor* const* found = table->Find(propertyName);
    return found != nullptr ? *found : nullptr;
  }
  // With no table, an empty name returns null before any reflection.
  if (propertyName.empty()) return nullptr;
  InternalLogger::Debug("Object reflection needed to configure instance of type: {0} (Lookup property={1})",
                        type.FullName(), std::string(propertyName));
  const PropertyDescriptor* property = type.FindProperty(propertyName);
  return property != nullptr && property->CanRead() && !property->IsIndexed() ? property : nullptr;
}

bool PropertyHelper::IsSimpleType(const TypeInfo* type) {
  // Null counts as simple, as does any type whose code is not Object. Of the Object-coded types,
  // only the four listed here count as simple.
  if (type == nullptr) return true;
  if (type->Code() != Platform::TypeCode::Object) return true;
  return type == &Platform::TypeOf<const Platform::CultureInfo*>() || type == &Platform::TypeOf<const TypeInfo*>() ||
         type == &Platform::TypeOf<std::shared_ptr<const Platform::Encoding>>() || type == &Platform::TypeOf<LogLevel>();
}

// Simple types are never items. After that, ISupportsInitialize or IEnumerable suffices; otherwise
// the type needs a cached, non-null property table.
bool PropertyHelper::IsConfigurationItemType(ConfigurationItemFactory& registry, const TypeInfo* type) {
  if (IsSimpleType(type)) return false;
  if (Implements(*type, SupportsInitializeType())) return true;
  if (Implements(*type, Platform::TypeOf<Platform::IEnumerable>())) return true;
  return TryLookupConfigItemProperties(registry, *type) != nullptr;
}

std::shared_ptr<const PropertyHelper::PropertyTable> PropertyHelper::TryLookupConfigItemProperties(
    ConfigurationItemFactory& registry, const TypeInfo& type) {
  TableCache& cache = PropertyTableCache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.tables.find(&type); found != cache.tables.end()) return found->second;
  }
  // Built outside the cache's lock, so the registry's lock (taken while building) is never taken
  // inside it; when two threads build the same class at once, the first table stored wins.
  auto table = BuildConfigItemProperties(registry, type);
  std::lock_guard lock(cache.mutex);
  return cache.tables.emplace(&type, std::move(table)).first->second;
}

std::shared_ptr<const PropertyHelper::PropertyTable> PropertyHelper::GetAllConfigItemProperties(
    ConfigurationItemFactory& registry, const TypeInfo& type) {
  // Returns an empty table instead of null, so callers can iterate it without a check.
  if (auto table = TryLookupConfigItemProperties(registry, type)) return table;
  return std::make_shared<const PropertyTable>();
}

bool PropertyHelper::TryTypeConverterConversion(const TypeInfo& type, std::string_view text, Value& value) {
  // Only Object-coded types that a string cannot be assigned to are handled here; any other type
  // returns false.
  const bool convertible = type.Code() != Platform::TypeCode::Object;
  if (convertible || Platform::TypeOf<std::string>().IsAssignableTo(type)) return false;
  InternalLogger::Debug("Object reflection needed for creating external type: {0} from string-value: {1}",
                        type.FullName(), std::string(text));
  std::optional<Value> converted;
  // The type's FromText hook is tried first, then the built-in converters for time spans, GUIDs
  // and dates with offset; false is returned when neither applies or the conversion yields
  // nothing.
  if (type.Conversions().FromText) {
    converted = type.Conversions().FromText(text, Invariant());
  } else if (const auto known = KnownConverter(type)) {
    converted = known(text);
  }
  if (!converted) return false;
  value = std::move(*converted);
  return true;
}

}  // namespace Inkwell::Config
