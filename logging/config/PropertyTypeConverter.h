// PropertyTypeConverter: the library's IPropertyTypeConverter, one shared stateless instance.
//
// Convert(value, type, format, provider):
//   1. no value or no type: the value unchanged;
//   2. a type of System.Object, or a value already of the type: the value;
//   3. a nullable type is read as its element type; a value of that type is returned, a blank text
//      gives none;
//   4. ChangeObjectType:
//      a. text goes through TryConvertFromString (trimmed): the table of special types below, then
//         enumerations (ignoring case, names and numbers), then the type's conversion hook for text;
//      b. DBNull stays DBNull, an empty value gives none;
//      c. an object whose type's conversion hook converts to the target gives that;
//      d. with a format, a formattable value is first written as text in it;
//      e. the platform's general type change (Platform::ChangeType) under the provider.
//
// The special types: encodings ("utf8" in any case means "utf-8"; Encoding::GetEncoding), cultures
// ("invariantculture", "currentculture", else by name; blank gives none), types (by registered full
// name, case-sensitive: TypeLoadException when unknown), LineEndingMode, LogLevel, URIs (absolute
// only: UriFormatException otherwise), DateTime, DateTimeOffset and TimeSpan (exact parse with a
// format, else the general parse, under the provider's culture), Guid (exact with a format).
// Parse failures are not caught here: they reach the caller as the platform raised them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "logging/config/IPropertyTypeConverter.h"
#include "platform/CultureInfo.h"
#include "platform/Encoding.h"
#include "platform/Format.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {

class PropertyTypeConverter final : public IPropertyTypeConverter {
 public:
  // The shared instance (never destroyed).
  static const std::shared_ptr<PropertyTypeConverter>& Instance();

  Platform::Value Convert(const Platform::Value& propertyValue, const Platform::TypeInfo* propertyType,
                          std::string_view format, const Platform::FormatProvider* formatProvider) const override;

  static std::optional<Platform::Value> TryConvertFromString(std::string_view text, const Platform::TypeInfo& type,
                                                             std::string_view format,
                                                             const Platform::FormatProvider* formatProvider);
  static Platform::Value ChangeObjectType(const Platform::Value& value, const Platform::TypeInfo& type,
                                          std::string_view format, const Platform::FormatProvider* formatProvider);
  // The value type's conversion hook towards the target, when it has one that answers.
  static std::optional<Platform::Value> TryConvertToType(const Platform::Value& value, const Platform::TypeInfo& type,
                                                         const Platform::CultureInfo& culture);

  // Blank: none; "invariantculture"/"currentculture" (any case): those cultures; else by name
  // (CultureNotFoundException when unknown).
  static const Platform::CultureInfo* ConvertToCultureInfo(std::string_view text);
  // Trimmed; "utf8" in any case is "utf-8"; else by name (ArgumentException when unknown).
  static std::shared_ptr<const Platform::Encoding> ConvertToEncoding(std::string_view text);
};

}  // namespace Inkwell::Config
