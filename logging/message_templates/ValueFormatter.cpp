/*
 * Writes a value as text into a builder string supplied by the caller. FormatValue picks a route
 * by capture type: a JSON converter looked up lazily and published once, the static
 * FormatToString, or the object route. The object route tries SerializeSimpleObject first, then
 * walks collections through SerializeWithoutCyclicLoop and SerializeCollectionItem. Those two
 * recurse with a shared path of collection identities and a depth count. Anything else falls back
 * to a one-argument "{0}" format under the provider. The published converter and the
 * enumeration-name cache are the state shared across calls; the quoting switch is fixed at
 * construction.
 */
#include "logging/message_templates/ValueFormatter.h"

#include <algorithm>
#include <utility>

#include "logging/internal/StringBuilderExt.h"
#include "logging/layouts/DefaultJsonSerializer.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/Text.h"
#include "platform/TypeCode.h"

namespace Inkwell::MessageTemplates {

namespace {

// A format of exactly "l" turns off quoting for text and characters even when the quoting switch
// is on.
constexpr std::string_view kLiteralFormat = "l";

Platform::FormatProvider ProviderOf(const Platform::FormatProvider* formatProvider) {
  // A null provider becomes a default FormatProvider, so the helpers below always get one by
  // reference.
  return formatProvider != nullptr ? *formatProvider : Platform::FormatProvider();
}

// "{0}" under the provider: its custom formatter first, then the value's own text in its culture.
void AppendUnderProvider(std::string& builder, const Platform::Value& value, const Platform::FormatProvider& provider) {
  const Platform::FormatArg arg = value.ToFormatArg();
  // The one argument goes in as a one-element span over the local arg, which lives until the call
  // returns.
  Platform::AppendFormatArgs(builder, provider, "{0}", std::span<const Platform::FormatArg>(&arg, 1));
}

}  // namespace

bool IsCollectionValue(const Platform::Value& value) noexcept {
  // Dictionaries and enumerables both count; a value without an object, such as text or a number,
  // does not.
  const Platform::Object* object = value.AsObject().get();
  return object != nullptr && (dynamic_cast<const Platform::IDictionary*>(object) != nullptr ||
                               dynamic_cast<const Platform::IEnumerable*>(object) != nullptr);
}

ValueFormatter::ValueFormatter(std::weak_ptr<const IValueFormatterServiceProvider> serviceProvider,
                               bool legacyStringQuotes, int32_t enumCacheCapacity)
    : serviceProvider_(std::move(serviceProvider)), legacyStringQuotes_(legacyStringQuotes), enumNames_(enumCacheCapacity) {}

bool ValueFormatter::FormatValue(const Platform::Value& value, std::string_view format, CaptureType captureType,
                                 const Platform::FormatProvider* formatProvider, std::string& builder) {
  switch (captureType) {
    case CaptureType::Serialize:
      // The converter's own result is returned, so a converter reporting false makes FormatValue
      // false.
      if (std::shared_ptr<IJsonConverter> converter = JsonConverter()) return converter->SerializeObject(value, builder);
      return FormatObject(value, format, formatProvider, builder);
    case CaptureType::Stringify: {
      // The builder is checked once, before writing: when it already ends with '"', neither the
      // opening nor the closing quote is added.
      const bool quote = legacyStringQuotes_ && (builder.empty() || builder.back() != '"');
      if (quote) builder += '"';
      FormatToString(value, format, formatProvider, builder);
      if (quote) builder += '"';
      // Stringify always reports true.
      return true;
    }
    default:
      return FormatObject(value, format, formatProvider, builder);
  }
}

bool ValueFormatter::FormatObject(const Platform::Value& value, std::string_view format,
                                  const Platform::FormatProvider* formatProvider, std::string& builder) {
  const Platform::FormatProvider provider = ProviderOf(formatProvider);
  // convertToString is false so that objects which are not text, null, primitive or formattable
  // fall through to the collection check.
  if (SerializeSimpleObject(value, format, provider, builder, false)) return true;
  if (IsCollectionValue(value)) {
    // Each top-level call starts with an empty path at depth 0.
    CollectionPath path;
    return SerializeWithoutCyclicLoop(value, format, provider, builder, path, 0);
  }
  AppendUnderProvider(builder, value, provider);
  return true;
}

void ValueFormatter::FormatToString(const Platform::Value& value, std::string_view format,
                                    const Platform::FormatProvider* formatProvider, std::string& builder) {
  // Text is appended as it is; any quoting for Stringify is added by FormatValue around this call.
  if (const std::string* text = value.TryGet<std::string>()) {
    builder += *text;
    return;
  }
  // Null writes nothing here, unlike the "NULL" of the object route.
  if (value.IsNull()) return;
  const Platform::CultureInfo& culture =
      formatProvider != nullptr ? formatProvider->Culture() : Platform::CultureInfo::CurrentCulture();
  // The format reaches only formattable values; others get an empty one.
  value.AppendTo(builder, value.IsFormattable() ? format : std::string_view(), culture);
}

std::shared_ptr<IJsonConverter> ValueFormatter::JsonConverter() {
  // Once a converter is published, it is returned without asking the service provider again.
  if (std::shared_ptr<IJsonConverter> converter = jsonConverter_.Load()) return converter;
  const std::shared_ptr<const IValueFormatterServiceProvider> provider = serviceProvider_.lock();
  // An expired or empty service provider means no converter, and the lookup is tried again on the
  // next call.
  if (!provider) return nullptr;
  std::shared_ptr<IJsonConverter> converter = provider->JsonConverter();
  if (!converter) return nullptr;  // asked again next time: one may be registered later
  // The library's serializer writes captured values with ", " between members.
  if (auto serializer = std::dynamic_pointer_cast<Layouts::DefaultJsonSerializer>(converter)) {
    converter = std::make_shared<Layouts::JsonConverterWithSpaces>(std::move(serializer));
  }
  // The converter first published stays in use; a later registration is not picked up, as the
  // converter test shows.
  return jsonConverter_.PublishIfEmpty(std::move(converter));
}

bool ValueFormatter::SerializeSimpleObject(const Platform::Value& value, std::string_view format,
                                           const Platform::FormatProvider& provider, std::string& builder,
                                           bool convertToString) {
  // The order of checks matters: text, null, primitive type codes, formattable objects; only
  // collection items pass convertToString as true.
  if (const std::string* text = value.TryGet<std::string>()) {
    SerializeStringObject(*text, format, builder);
    return true;
  }
  if (value.IsNull()) {
    builder += "NULL";
    return true;
  }
  if (value.Code() != Platform::TypeCode::Object) {
    SerializeConvertibleObject(value, format, provider, builder);
    return true;
  }
  if (value.IsFormattable()) {
    value.AppendTo(builder, format, provider.Culture());
    return true;
  }
  if (convertToString) {
    AppendUnderProvider(builder, value, provider);
    return true;
  }
  return false;
}

void ValueFormatter::SerializeConvertibleObject(const Platform::Value& value, std::string_view format,
                                                const Platform::FormatProvider& provider, std::string& builder) {
  using Platform::TypeCode;
  const TypeCode code = value.Code();
  // Text is checked again because collection items with a non-object type code come here directly,
  // which is how text inside a list gets quoted.
  if (const std::string* text = value.TryGet<std::string>()) {
    SerializeStringObject(*text, format, builder);
    return;
  }
  // A non-empty format on a formattable value wins over the bool, character and integer branches:
  // Color::Blue with "D" writes "2".
  if (!format.empty() && value.IsFormattable()) {
    value.AppendTo(builder, format, provider.Culture());
    return;
  }
  if (const bool* flag = value.TryGet<bool>()) {
    builder += *flag ? "true" : "false";
    return;
  }
  // A char32_t is written as UTF-8 and quoted by the same rule as text.
  if (const char32_t* character = value.TryGet<char32_t>()) {
    const bool quote = legacyStringQuotes_ && format != kLiteralFormat;
    if (quote) builder += '"';
    Platform::AppendUtf8(builder, *character);
    if (quote) builder += '"';
    return;
  }
  if (Platform::IsIntegral(code)) {
    if (const Platform::EnumValue* enumValue = value.TryGet<Platform::EnumValue>()) {
      // Enumerations, flag combinations included, are written by name through the cache.
      enumNames_.Append(builder, *enumValue->Info, enumValue->Bits);
    } else {
      // Plain integers ignore the culture: -1234567 under it-IT stays "-1234567".
      Internal::StringBuilderExt::AppendNumericInvariant(builder, value, code);
    }
    return;
  }
  // The remaining codes, such as floating point, take the provider's culture: 1.5 under it-IT
  // gives "1,5".
  AppendUnderProvider(builder, value, provider);
}

void ValueFormatter::SerializeStringObject(std::string_view text, std::string_view format, std::string& builder) const {
  const bool quote = legacyStringQuotes_ && format != kLiteralFormat;
  if (quote) builder += '"';
  builder += text;
  if (quote) builder += '"';
}

bool ValueFormatter::SerializeWithoutCyclicLoop(const Platform::Value& collection, std::string_view format,
                                                const Platform::FormatProvider& provider, std::string& builder,
                                                CollectionPath& path, int depth) {
  const void* identity = collection.Identity();
  // The loop check comes first, so a collection already on the path is refused even at an allowed
  // depth.
  if (std::find(path.begin(), path.end(), identity) != path.end()) return false;  // a reference loop
  // Depths 0 to kMaxRecursionDepth, that is three levels, are written; a fourth level writes
  // nothing.
  if (depth > kMaxRecursionDepth) return false;

  path.push_back(identity);
  // The guard pops the identity on every return, size-limit exits and exceptions included, so
  // siblings holding the same collection are not taken for a loop.
  struct PathGuard {
    CollectionPath& path;
    ~PathGuard() { path.pop_back(); }
  } guard{path};

  const Platform::Object* object = collection.AsObject().get();
  bool separator = false;
  // An object that is both a dictionary and an enumerable is written as a dictionary.
  if (const auto* dictionary = dynamic_cast<const Platform::IDictionary*>(object)) {
    for (const auto& [key, value] : dictionary->GetEntries()) {
      // The limit is checked before each entry, so output may run one entry past it but never ends
      // with a dangling separator.
      if (builder.size() > kMaxValueLength) return false;
      if (separator) builder += ", ";
      SerializeCollectionItem(key, format, provider, builder, path, depth);
      builder += '=';
      SerializeCollectionItem(value, format, provider, builder, path, depth);
      separator = true;
    }
    // Results of nested collections are ignored: this is true even when an inner collection was
    // cut short.
    return true;
  }
  // Callers reach this only for values IsCollectionValue accepted, so a non-dictionary here is an
  // enumerable.
  const auto& enumerable = dynamic_cast<const Platform::IEnumerable&>(*object);
  for (const Platform::Value& item : enumerable.GetItems()) {
    if (builder.size() > kMaxValueLength) return false;
    if (separator) builder += ", ";
    SerializeCollectionItem(item, format, provider, builder, path, depth);
    separator = true;
  }
  return true;
}

void ValueFormatter::SerializeCollectionItem(const Platform::Value& item, std::string_view format,
                                             const Platform::FormatProvider& provider, std::string& builder,
                                             CollectionPath& path, int depth) {
  // Non-null primitives, text included, go to the convertible writer. Nested collections recurse
  // one level deeper. Null and other objects go through SerializeSimpleObject with
  // convertToString, giving "NULL", their own formatting or "{0}".
  if (!item.IsNull() && item.Code() != Platform::TypeCode::Object) {
    SerializeConvertibleObject(item, format, provider, builder);
  } else if (IsCollectionValue(item)) {
    SerializeWithoutCyclicLoop(item, format, provider, builder, path, depth + 1);
  } else {
    SerializeSimpleObject(item, format, provider, builder, true);
  }
}

}  // namespace Inkwell::MessageTemplates
