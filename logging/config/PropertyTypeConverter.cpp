/*
 * Turns configuration property values, mostly text, into the type a property declares. Convert
 * returns the value as it is when no conversion is needed and unwraps nullable targets, then hands
 * off to ChangeObjectType. ChangeObjectType tries three routes in order: text parsing through
 * TryConvertFromString, the value type's own conversion hook through TryConvertToType, and finally
 * the platform's general ChangeType. Text parsing first looks the target up by identity in a table
 * of parsers built on first use, then falls back to enum parsing and the target type's text hook.
 * The table and the shared instance are heap objects that are never deleted, so no destructor runs
 * for them at exit.
 */
#include "logging/config/PropertyTypeConverter.h"

#include <string>
#include <unordered_map>

#include "logging/LogLevel.h"
#include "logging/internal/ConversionHelpers.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/targets/LineEndingMode.h"
#include "platform/ChangeType.h"
#include "platform/DateTime.h"
#include "platform/DateTimeOffset.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "platform/Uri.h"

namespace Inkwell::Config {

namespace {

using Platform::Value;
using StringConverter = Value (*)(std::string_view text, std::string_view format, const Platform::CultureInfo& culture);

// A null provider means the platform's current culture, not the invariant one. Every parser below
// gets its culture through here, so a caller passing nullptr parses under the current culture.
const Platform::CultureInfo& CultureOf(const Platform::FormatProvider* provider) {
  return provider != nullptr ? provider->Culture() : Platform::CultureInfo::CurrentCulture();
}

// Built on first use (a function-local static), then only read.
const std::unordered_map<const Platform::TypeInfo*, StringConverter>& StringConverters() {
  // The lambda runs once, on the first call. C++ makes concurrent first callers wait for that one
  // initialisation, and the pointer is never deleted, so the table is not destroyed at exit.
  static const auto* const table = [] {
    Internal::RegisterLibrary();  // the library's types (levels, line endings) carry its names
    // Keys are descriptor addresses, so a lookup matches only the exact type. A subclass, or a
    // type that merely converts to one of these, misses and goes on to the enum and hook
    // fallbacks.
    auto* converters = new std::unordered_map<const Platform::TypeInfo*, StringConverter>{
        {&Platform::TypeOf<std::shared_ptr<const Platform::Encoding>>(),
         [](std::string_view text, std::string_view, const Platform::CultureInfo&) {
           // These parsers ignore format and culture; only the trimmed text is used.
           return Value::From(PropertyTypeConverter::ConvertToEncoding(text));
         }},
        {&Platform::TypeOf<const Platform::CultureInfo*>(),
         [](std::string_view text, std::string_view, const Platform::CultureInfo&) {
           return Value::From(PropertyTypeConverter::ConvertToCultureInfo(text));
         }},
        {&Platform::TypeOf<const Platform::TypeInfo*>(),
         [](std::string_view text, std::string_view, const Platform::CultureInfo&) {
           // Stores the descriptor's address, which is what a property typed const TypeInfo*
           // holds.
           return Value::From(&Platform::TypeRegistry::Instance().GetType(text));
         }},
        {&Platform::TypeOf<Targets::LineEndingMode>(),
         [](std::string_view text, std::string_view, const Platform::CultureInfo&) {
           return Value::From(Targets::LineEndingMode::FromString(text));
         }},
        {&Platform::TypeOf<LogLevel>(),
         [](std::string_view text, std::string_view, const Platform::CultureInfo&) {
           return Value::From(LogLevel::FromString(text));
         }},
        {&Platform::TypeOf<Platform::Uri>(),
         [](std::string_view text, std::string_view, const Platform::CultureInfo&) {
           return Value::From(Platform::Uri(text, Platform::UriKind::Absolute));
         }},
        {&Platform::TypeOf<Platform::DateTime>(),
         [](std::string_view text, std::string_view format, const Platform::CultureInfo& culture) {
           // An empty format selects the culture-aware general parse. For example, '2024-02-29'
           // with 'yyyy-MM-dd' takes ParseExact, and '2024-02-30' under the same format throws
           // from it.
           return Value(format.empty() ? Platform::DateTime::Parse(text, culture)
                                       : Platform::DateTime::ParseExact(text, format, culture));
         }},
        {&Platform::TypeOf<Platform::DateTimeOffset>(),
         [](std::string_view text, std::string_view format, const Platform::CultureInfo& culture) {
           return Value(format.empty() ? Platform::DateTimeOffset::Parse(text, culture)
                                       : Platform::DateTimeOffset::ParseExact(text, format, culture));
         }},
        {&Platform::TypeOf<Platform::TimeSpan>(),
         [](std::string_view text, std::string_view format, const Platform::CultureInfo& culture) {
           return Value(format.empty() ? Platform::TimeSpan::Parse(text, culture)
                                       : Platform::TimeSpan::ParseExact(text, format, culture));
         }},
        {&Platform::TypeOf<Platform::Guid>(),
         [](std::string_view text, std::string_view format, const Platform::CultureInfo&) {
           // Guid parsing takes no culture. The format letter picks the exact layout; for example,
           // 'N' accepts the 32 digits without separators.
           return Value(format.empty() ? Platform::Guid::Parse(text) : Platform::Guid::ParseExact(text, format));
         }},
    };
    return converters;
  }();
  return *table;
}

// A value without a type descriptor is never assignable, so it falls through to conversion instead
// of being returned as it is.
bool IsAssignable(const Value& value, const Platform::TypeInfo& type) {
  const Platform::TypeInfo* valueType = value.GetType();
  return valueType != nullptr && valueType->IsAssignableTo(type);
}

}  // namespace

const std::shared_ptr<PropertyTypeConverter>& PropertyTypeConverter::Instance() {
  // Allocated once and never deleted, so the returned reference stays valid for the whole process.
  static const auto* const instance = new std::shared_ptr<PropertyTypeConverter>(std::make_shared<PropertyTypeConverter>());
  return *instance;
}

Value PropertyTypeConverter::Convert(const Value& propertyValue, const Platform::TypeInfo* propertyType,
                                     std::string_view format, const Platform::FormatProvider* formatProvider) const {
  // Null passes through untouched whatever the type, and with no type there is nothing to convert
  // to. For example, Convert('x', nullptr) gives back 'x'.
  if (propertyValue.IsNull() || propertyType == nullptr) return propertyValue;
  const Platform::TypeInfo* type = propertyType;
  // A Value-typed property takes anything, so conversion is skipped. The assignability check also
  // lets an int stay an int for an int32_t property.
  if (type == &Platform::TypeOf<Value>() || IsAssignable(propertyValue, *type)) return propertyValue;
  // An optional<int32_t> target is narrowed to int32_t here, so everything below converts to the
  // element type and yields a plain int, not an optional.
  if (type->IsNullable() && type->ElementType() != nullptr) {
    type = type->ElementType();
    if (IsAssignable(propertyValue, *type)) return propertyValue;
    // Empty or whitespace-only text means no value for a nullable target. For example, ' ' for
    // optional<int32_t> gives null instead of going on to be parsed.
    if (const std::string* text = propertyValue.TryGet<std::string>(); text != nullptr && Platform::IsNullOrWhiteSpace(*text)) {
      return Value();
    }
  }
  return ChangeObjectType(propertyValue, *type, format, formatProvider);
}

Value PropertyTypeConverter::ChangeObjectType(const Value& value, const Platform::TypeInfo& type,
                                              std::string_view format, const Platform::FormatProvider* formatProvider) {
  // Text is tried first. When no string parser applies (nullopt), the same text continues down the
  // general path below.
  if (const std::string* text = value.TryGet<std::string>()) {
    if (auto converted = TryConvertFromString(*text, type, format, formatProvider)) return std::move(*converted);
  }
  const Platform::CultureInfo& culture = CultureOf(formatProvider);
  const Platform::TypeCode code = value.Code();
  // DBNull is checked before the type code, so it comes back unchanged rather than being converted
  // or emptied.
  if (value.GetKind() == Value::Kind::DBNull) return value;
  // A value of TypeCode Empty becomes the null Value.
  if (code == Platform::TypeCode::Empty) return Value();
  // Only values of TypeCode Object consult their type's conversion hook; primitives such as ints
  // go straight to ChangeType.
  if (code == Platform::TypeCode::Object) {
    if (auto converted = TryConvertToType(value, type, culture)) return std::move(*converted);
  }
  // ChangeType is given a provider object, not a pointer, so a null provider becomes a
  // default-constructed one.
  const Platform::FormatProvider provider = formatProvider != nullptr ? *formatProvider : Platform::FormatProvider();
  // With a format, the value is first written as text under the culture, then that text is changed
  // to the target. For example, int 7 with format '000' becomes '007' for a string property.
  if (!format.empty() && value.IsFormattable()) {
    return Platform::ChangeType(Value(value.ToString(format, culture)), type, provider);
  }
  return Platform::ChangeType(value, type, provider);
}

std::optional<Value> PropertyTypeConverter::TryConvertToType(const Value& value, const Platform::TypeInfo& type,
                                                             const Platform::CultureInfo& culture) {
  const Platform::TypeInfo* valueType = value.GetType();
  // With no descriptor or no ToValue hook there is no answer, and the caller moves on to
  // ChangeType.
  if (valueType == nullptr || !valueType->Conversions().ToValue) return std::nullopt;
  // The hook may itself return nullopt to decline, with the same effect.
  return valueType->Conversions().ToValue(value, type, culture);
}

std::optional<Value> PropertyTypeConverter::TryConvertFromString(std::string_view text, const Platform::TypeInfo& type,
                                                                 std::string_view format,
                                                                 const Platform::FormatProvider* formatProvider) {
  // Trimming happens once here, so every later parser, enum names and hooks included, sees ' Warn
  // ' as 'Warn'.
  const std::string_view trimmed = Platform::Trim(text);
  const auto& converters = StringConverters();
  if (const auto found = converters.find(&type); found != converters.end()) {
    // A table parser's result is returned directly and its exceptions are not caught. Malformed
    // text for these types therefore fails here instead of reaching the later fallbacks.
    return found->second(trimmed, format, CultureOf(formatProvider));
  }
  // On a failed match this returns nullopt without trying the type's text hook, which leaves the
  // text to ChangeType in the caller.
  if (type.IsEnum() && type.Enum() != nullptr) {
    // Receives the matched underlying value widened to 64 bits. For example, ' dark ' for Shade
    // arrives trimmed and gives Shade::Dark, stored as 2.
    uint64_t bits = 0;
    if (Internal::ConversionHelpers::TryParseEnum(trimmed, *type.Enum(), bits)) {
      return Value::FromEnum(*type.Enum(), bits);
    }
    return std::nullopt;
  }
  // Last comes the target's own FromText hook, which gets the trimmed text and the culture but not
  // the format.
  if (type.Conversions().FromText) return type.Conversions().FromText(trimmed, CultureOf(formatProvider));
  return std::nullopt;
}

const Platform::CultureInfo* PropertyTypeConverter::ConvertToCultureInfo(std::string_view text) {
  if (Platform::IsNullOrWhiteSpace(text)) return nullptr;
  // The keywords are compared ordinally, ignoring case, so 'InvariantCulture' matches. Any other
  // text, such as 'it-IT', is taken as a culture name.
  if (Platform::EqualsOrdinalIgnoreCase(text, "invariantculture")) return &Platform::CultureInfo::InvariantCulture();
  if (Platform::EqualsOrdinalIgnoreCase(text, "currentculture")) return &Platform::CultureInfo::CurrentCulture();
  return &Platform::CultureInfo::GetCultureInfo(text);
}

std::shared_ptr<const Platform::Encoding> PropertyTypeConverter::ConvertToEncoding(std::string_view text) {
  // Trimming here also covers direct callers, who do not pass through TryConvertFromString.
  const std::string_view name = Platform::Trim(text);
  // 'utf8' in any case is renamed before lookup; any other name, such as 'windows-1252', goes to
  // GetEncoding as given.
  if (Platform::EqualsOrdinalIgnoreCase(name, "utf8")) return Platform::Encoding::GetEncoding("utf-8");
  return Platform::Encoding::GetEncoding(name);
}

}  // namespace Inkwell::Config
