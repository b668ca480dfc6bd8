// ValueFormatter: the library's IValueFormatter. Writes any value as text the same way for message
// templates, layouts and renderers.
//
// FormatValue by capture type:
//   Serialize   the registered JSON converter (fetched from the service provider on first use and
//               kept); while none is registered, the value is written as an object (below)
//   Stringify   the value's text form (FormatToString); with string quoting on, in double quotes
//               unless the builder already ends with one
//   other       the value as an object:
//     text                    as it is (string quoting: in double quotes unless the format is "l")
//     null                    "NULL"
//     bool                    "true" / "false"
//     character               the character (string quoting applies)
//     integer, enumeration    invariant digits; enumerations by name ("Read, Write" for flags),
//                             names cached (MRU, 2000 entries by default)
//     other type codes        with a format, the value's formatting of it under the provider;
//                             otherwise "{0}" under the provider (its custom formatter first), so
//                             1.5 under it-IT is "1,5"
//     formattable objects     their formatting of the format (none: default) under the provider
//     collections             items joined by ", "; dictionaries as "key=value" joined by ", "
//     anything else           "{0}" under the provider (objects: their ToString)
// Collections: one already being written further up (the same object) or nested deeper than
// kMaxRecursionDepth writes nothing and reports false (an item's report is not passed up, so
// [1, self, 2] writes "1, , 2"); before each item, a builder longer than kMaxValueLength bytes
// stops the output and reports false, keeping what was written.
//
// Thread-safe: shared by every thread of its factory; the JSON converter is published once and
// the enumeration-name cache locks itself.
//
// Example:
//   ValueFormatter formatter({}, false);
//   std::string text;
//   formatter.FormatValue(Platform::Value::From(std::vector<int>{1, 2, 3}), "", CaptureType::Normal, nullptr, text);
//   // "1, 2, 3"
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/IJsonConverter.h"
#include "logging/IValueFormatter.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/internal/EnumNameCache.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/Enum.h"
#include "platform/Format.h"
#include "platform/Value.h"

namespace Inkwell::MessageTemplates {

class ValueFormatter final : public IValueFormatter {
 public:
  static constexpr int kMaxRecursionDepth = 2;
  static constexpr std::size_t kMaxValueLength = 512 * 1024;
  static constexpr int32_t kDefaultCacheCapacity = 2000;

  // serviceProvider: where the JSON converter is found (empty: nowhere). legacyStringQuotes: the
  // string-quoting switch (off for the formatter a factory registers).
  ValueFormatter(std::weak_ptr<const IValueFormatterServiceProvider> serviceProvider, bool legacyStringQuotes,
                 int32_t enumCacheCapacity = kDefaultCacheCapacity);

  bool FormatValue(const Platform::Value& value, std::string_view format, CaptureType captureType,
                   const Platform::FormatProvider* formatProvider, std::string& builder) override;
  // FormatObject: the value as an object (the Normal capture).
  bool FormatObject(const Platform::Value& value, std::string_view format,
                    const Platform::FormatProvider* formatProvider, std::string& builder);

  // FormatToString: the text form of a value: text as it is; a formattable value in format (none:
  // its default) under the provider's culture; anything else its text under that culture (null:
  // nothing). A null provider means the current culture.
  static void FormatToString(const Platform::Value& value, std::string_view format,
                             const Platform::FormatProvider* formatProvider, std::string& builder);

  bool LegacyStringQuotes() const noexcept { return legacyStringQuotes_; }

 private:
  // The collections being written on the current path (by identity).
  using CollectionPath = std::vector<const void*>;

  std::shared_ptr<IJsonConverter> JsonConverter();
  bool SerializeSimpleObject(const Platform::Value& value, std::string_view format,
                             const Platform::FormatProvider& provider, std::string& builder, bool convertToString);
  void SerializeConvertibleObject(const Platform::Value& value, std::string_view format,
                                  const Platform::FormatProvider& provider, std::string& builder);
  void SerializeStringObject(std::string_view text, std::string_view format, std::string& builder) const;
  bool SerializeWithoutCyclicLoop(const Platform::Value& collection, std::string_view format,
                                  const Platform::FormatProvider& provider, std::string& builder, CollectionPath& path,
                                  int depth);
  void SerializeCollectionItem(const Platform::Value& item, std::string_view format,
                               const Platform::FormatProvider& provider, std::string& builder, CollectionPath& path,
                               int depth);

  std::weak_ptr<const IValueFormatterServiceProvider> serviceProvider_;
  bool legacyStringQuotes_;
  Internal::PublishedPointer<IJsonConverter> jsonConverter_;
  Internal::EnumNameCache enumNames_;
};

// Whether a value is a collection or dictionary object (text is not).
bool IsCollectionValue(const Platform::Value& value) noexcept;

}  // namespace Inkwell::MessageTemplates
