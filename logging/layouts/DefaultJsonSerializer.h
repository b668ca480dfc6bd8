// DefaultJsonSerializer: the library's IJsonConverter. Writes any value as JSON text: scalars,
// dates, enumerations, dictionaries, collections and objects through their readable properties,
// with cycle protection, a depth limit and an output-size guard. Each log factory registers one in
// its service repository; message-template captures ("{@order}") reach it through the value
// formatter (JsonConverterWithSpaces), the JSON layouts directly.
//
// Values:
//   null                   null ("" when written as a dictionary key)
//   text, character        quoted and escaped (JsonEscaping.h)
//   integers               invariant digits; enumerations quoted by name (cached, 2000 entries)
//                          unless EnumAsInteger
//   float, double, decimal finite ones as invariant numbers ("1.5", "3.0"); NaN and the infinities
//                          as quoted text ("NaN")
//   bool                   true / false
//   date                   quoted round-trip UTC form ("2024-03-05T13:07:09.1234567Z")
//   date with offset       quoted "yyyy-MM-dd HH:mm:ss zzz"
//   other formattable      quoted invariant text (time spans, GUIDs, formattable objects)
//   dictionaries           objects (keys as quoted text)
//   other collections      arrays
//   other objects          objects of their readable, non-null properties (through the object
//                          reflection cache); an object without readable properties as its
//                          quoted text
//   exceptions             objects ("Type" first) serialised with ExceptionOptions()
// Cycles: a container already on the path is left out. Depth: the first container does not count;
// a dictionary or collection past MaxRecursionLimit is "{}" or "[]", an object at the limit its
// quoted text. Size: no further member or item once the builder holds more than kMaxJsonLength
// bytes. Property and key names are escaped when they need it.
//
// Failures never reach the caller (the fatal kinds excepted): the builder is cut back to where the
// value began and the result is false.
//
// Thread-safe: the enumeration cache locks itself; everything else is per call.
//
// Example:
//   DefaultJsonSerializer serializer;
//   std::string json;
//   serializer.SerializeObject(Platform::Value::From(std::vector<int>{1, 2}), json);   // [1,2]
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/IJsonConverter.h"
#include "logging/config/IServiceProvider.h"
#include "logging/internal/EnumNameCache.h"
#include "logging/internal/ObjectReflectionCache.h"
#include "logging/layouts/JsonEscaping.h"
#include "platform/Enum.h"
#include "platform/Value.h"

namespace Inkwell::Layouts {

struct JsonSerializeOptions {
  int MaxRecursionLimit = 10;
  bool EscapeUnicode = false;
  bool EnumAsInteger = false;
  // "," between object members instead of ", ".
  bool SuppressSpaces = true;
  // Every key character that is not a letter, digit or '_' becomes '_' (per UTF-16 unit); entries
  // with empty keys are dropped.
  bool SanitizeDictionaryKeys = false;
};

class DefaultJsonSerializer final : public IJsonConverter {
 public:
  static constexpr std::size_t kMaxJsonLength = 524288;
  // The containers on the current path, by identity.
  using ObjectPath = std::vector<const void*>;

  // serviceProvider: the services of the owning configuration, for the object reflection cache
  // (held weakly; may be empty).
  explicit DefaultJsonSerializer(std::weak_ptr<Config::IServiceProvider> serviceProvider = {});

  // The shared option records: the defaults, and the same with SanitizeDictionaryKeys for exceptions.
  static const JsonSerializeOptions& DefaultOptions();
  static const JsonSerializeOptions& ExceptionOptions();

  // With the default options.
  bool SerializeObject(const Platform::Value& value, std::string& builder) override;
  bool SerializeObject(const Platform::Value& value, std::string& builder, const JsonSerializeOptions& options);
  // The recursive form.
  bool SerializeObject(const Platform::Value& value, std::string& builder, const JsonSerializeOptions& options,
                       ObjectPath& path, int depth);

  // The escaping helpers, offered under the serializer's name.
  static void AppendStringEscape(std::string& builder, std::string_view text, bool escapeUnicode) {
    Layouts::AppendStringEscape(builder, text, escapeUnicode);
  }
  static void PerformJsonEscapeWhenNeeded(std::string& builder, std::size_t start, bool escapeUnicode) {
    Layouts::PerformJsonEscapeWhenNeeded(builder, start, escapeUnicode);
  }
  static bool RequiresJsonEscape(char32_t character, bool escapeUnicode) {
    return Layouts::RequiresJsonEscape(character, escapeUnicode);
  }

  // Whether a property name is made only of ASCII letters, digits and '_' (written without
  // scanning for escapes).
  static bool IsPlainName(std::string_view name) noexcept;

 private:
  bool SerializeSimpleObjectValue(const Platform::Value& value, std::string& builder,
                                  const JsonSerializeOptions& options, bool forceToString);
  void SerializeSimpleTypeCodeValue(const Platform::Value& value, Platform::TypeCode code, std::string& builder,
                                    const JsonSerializeOptions& options, bool forceToString);
  bool SerializeObjectWithReflection(const Platform::Value& value, std::string& builder,
                                     const JsonSerializeOptions& options, ObjectPath& path, int depth);
  void SerializeObjectAsString(const Platform::Value& value, std::string& builder, const JsonSerializeOptions& options);
  void SerializeDictionaryObject(const std::vector<std::pair<Platform::Value, Platform::Value>>& entries,
                                 std::string& builder, const JsonSerializeOptions& options, ObjectPath& path,
                                 int depth);
  void SerializeCollectionObject(const std::vector<Platform::Value>& items, std::string& builder,
                                 const JsonSerializeOptions& options, ObjectPath& path, int depth);
  bool SerializeObjectPropertyList(const Platform::Value& value, std::string& builder,
                                   const JsonSerializeOptions& options, ObjectPath& path, int depth);

  Internal::EnumNameCache enumNames_{2000};
  Internal::ObjectReflectionCache reflection_;
};

// The JSON converter the value formatter uses while the registered converter is the library's
// DefaultJsonSerializer: members separated by ", ", exceptions with sanitised keys.
class JsonConverterWithSpaces final : public IJsonConverter {
 public:
  explicit JsonConverterWithSpaces(std::shared_ptr<DefaultJsonSerializer> serializer);
  bool SerializeObject(const Platform::Value& value, std::string& builder) override;
  const std::shared_ptr<DefaultJsonSerializer>& Serializer() const noexcept { return serializer_; }

 private:
  std::shared_ptr<DefaultJsonSerializer> serializer_;
  JsonSerializeOptions options_;
  JsonSerializeOptions exceptionOptions_;
};

}  // namespace Inkwell::Layouts
