/*
 * Writes a logging value into a caller's string as JSON text and, on failure, returns false with
 * the string cut back to where the value began. SerializeObject first tries the scalar writers and
 * then SerializeObjectWithReflection, which sends dictionaries, collections and other objects to
 * their own writers. Those writers call SerializeObject again for each child. One ObjectPath,
 * shared down the whole recursion, holds the identities of the containers now open; it catches
 * cycles and sets the container depth. Rollback and PathScope tie the builder length and the path
 * to scope, so both are restored when a child fails or throws.
 */
#include "logging/layouts/DefaultJsonSerializer.h"

#include <cmath>
#include <exception>
#include <utility>

#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/StringBuilderExt.h"
#include "logging/internal/XmlHelper.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"

namespace Inkwell::Layouts {

namespace {

using Platform::TypeCode;
using Platform::Value;

bool IsIntegerCode(TypeCode code) noexcept { return code >= TypeCode::SByte && code <= TypeCode::UInt64; }

// Passes the fatal kinds on; swallows everything else.
void RethrowIfFatal(const std::exception_ptr& error) {
  // Fatal kinds escape SerializeObject. Every other exception is dropped, and the Rollback in the
  // caller cuts the text back.
  if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) std::rethrow_exception(error);
}

// Numbers, dates and formattable values are always written with the invariant culture, so the
// output is the same whatever the process locale.
const Platform::CultureInfo& Invariant() { return Platform::CultureInfo::InvariantCulture(); }

// Cuts the builder back to `length` when the scope ends without Commit (a failure or an exception).
class Rollback {
 public:
  // Records the builder length at construction. That length is the point to which a failed or
  // throwing serialisation is cut back.
  Rollback(std::string& builder) : builder_(builder), length_(builder.size()) {}
  ~Rollback() {
    if (!committed_) builder_.resize(length_);
  }
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;
  void Commit() noexcept { committed_ = true; }

 private:
  std::string& builder_;
  std::size_t length_;
  bool committed_ = false;
};

// Adds a container to the path for a scope.
class PathScope {
 public:
  // Pushing here and popping in the destructor keeps the path balanced on every return and
  // exception. The identity may be null and is still pushed, so the depth count stays right.
  PathScope(DefaultJsonSerializer::ObjectPath& path, const void* identity) : path_(path) { path_.push_back(identity); }
  ~PathScope() { path_.pop_back(); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  DefaultJsonSerializer::ObjectPath& path_;
};

// A linear scan. The path is only as long as the current nesting, so this stays short.
bool OnPath(const DefaultJsonSerializer::ObjectPath& path, const void* identity) {
  for (const void* item : path) {
    if (item == identity) return true;
  }
  return false;
}

void AppendQuotedEscaped(std::string& builder, std::string_view text, bool escapeUnicode) {
  builder += '"';
  AppendStringEscape(builder, text, escapeUnicode);
  builder += '"';
}

// Replaces each UTF-16 unit of builder[from..] that is not a letter, digit or '_' by '_'.
void SanitizeKey(std::string& builder, std::size_t from) {
  const std::string key = builder.substr(from);
  builder.resize(from);
  for (Platform::Utf8CodePoint c : Platform::CodePoints(key)) {
    if (c.valid && (c.value == U'_' || Platform::IsLetterOrDigit(c.value))) {
      builder.append(key, c.offset, c.length);
    } else {
      builder.append(c.valid && c.value > 0xFFFF ? "__" : "_");
    }
  }
}

// Plain names are copied as they are. Any other name, including one with a non-ASCII UTF-8 byte,
// goes through the escaper.
void AppendPropertyName(std::string& builder, std::string_view name) {
  builder += '"';
  if (DefaultJsonSerializer::IsPlainName(name)) {
    builder.append(name);
  } else {
    AppendStringEscape(builder, name, false);
  }
  builder += '"';
}

}  // namespace

DefaultJsonSerializer::DefaultJsonSerializer(std::weak_ptr<Config::IServiceProvider> serviceProvider)
    : reflection_(std::move(serviceProvider)) {}

const JsonSerializeOptions& DefaultJsonSerializer::DefaultOptions() {
  static const JsonSerializeOptions options;
  return options;
}

const JsonSerializeOptions& DefaultJsonSerializer::ExceptionOptions() {
  static const JsonSerializeOptions options = [] {
    JsonSerializeOptions exception;
    exception.SanitizeDictionaryKeys = true;
    return exception;
  }();
  return options;
}

// Checks byte by byte, so any multibyte UTF-8 character makes the name non-plain. An empty name
// counts as plain.
bool DefaultJsonSerializer::IsPlainName(std::string_view name) noexcept {
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

bool DefaultJsonSerializer::SerializeObject(const Value& value, std::string& builder) {
  return SerializeObject(value, builder, DefaultOptions());
}

bool DefaultJsonSerializer::SerializeObject(const Value& value, std::string& builder,
                                            const JsonSerializeOptions& options) {
  ObjectPath path;
  return SerializeObject(value, builder, options, path, 0);
}

bool DefaultJsonSerializer::SerializeObject(const Value& value, std::string& builder,
                                            const JsonSerializeOptions& options, ObjectPath& path, int depth) {
  // From here on, a false result or a non-fatal exception leaves the builder at its length on
  // entry. Callers then only have to remove the comma they added.
  Rollback rollback(builder);
  try {
    // Scalars are tried first without forceToString, so numbers and booleans are written bare.
    // Only a value that is none of the simple kinds reaches reflection.
    if (SerializeSimpleObjectValue(value, builder, options, false) ||
        SerializeObjectWithReflection(value, builder, options, path, depth)) {
      rollback.Commit();
      return true;
    }
  } catch (...) {
    RethrowIfFatal(std::current_exception());
  }
  return false;
}

bool DefaultJsonSerializer::SerializeObjectWithReflection(const Value& value, std::string& builder,
                                                          const JsonSerializeOptions& options, ObjectPath& path,
                                                          int depth) {
  // A builder already past the size guard, a null value, or a container already on the path (a
  // cycle) gives false. The caller then drops that member or item.
  if (builder.size() > kMaxJsonLength || value.IsNull()) return false;
  const void* identity = value.Identity();
  if (identity != nullptr && OnPath(path, identity)) return false;

  const Platform::Object* object = value.AsObject().get();
  if (const auto* dictionary = dynamic_cast<const Platform::IDictionary*>(object)) {
    PathScope scope(path, identity);
    SerializeDictionaryObject(dictionary->GetEntries(), builder, options, path, depth);
    return true;
  }
  if (const auto* enumerable = dynamic_cast<const Platform::IEnumerable*>(object)) {
    PathScope scope(path, identity);
    SerializeCollectionObject(enumerable->GetItems(), builder, options, path, depth);
    return true;
  }
  return SerializeObjectPropertyList(value, builder, options, path, depth);
}

void DefaultJsonSerializer::SerializeDictionaryObject(const std::vector<std::pair<Value, Value>>& entries,
                                                      std::string& builder, const JsonSerializeOptions& options,
                                                      ObjectPath& path, int depth) {
  // The first container has path size 1 and passes depth on unchanged; deeper ones add 1. With
  // MaxRecursionLimit 1, a top dictionary gives its children depth 0, a nested one gives depth 1
  // (still written), and one nested inside that gives 2 > 1, so it is written as "{}".
  const int nextDepth = path.size() <= 1 ? depth : depth + 1;
  if (nextDepth > options.MaxRecursionLimit) {
    builder += "{}";
    return;
  }
  builder += '{';
  bool first = true;
  for (const auto& [key, item] : entries) {
    const std::size_t entryStart = builder.size();
    // Checked before each entry, so one large entry can take the builder past kMaxJsonLength.
    // Everything after it is then left out, and the closing brace is still written.
    if (entryStart > kMaxJsonLength) break;
    if (!first) builder += ',';
    const std::size_t keyStart = builder.size();
    // Keys always go through the to-string path, so a null key becomes "" and a number 7 becomes
    // "7".
    SerializeObjectAsString(key, builder, options);
    if (options.SanitizeDictionaryKeys) {
      // Between the key's quotes.
      const std::size_t inner = keyStart + 1;
      const std::size_t innerEnd = builder.size() - 1;
      // An empty key leaves only its two quotes. The whole entry, including its comma, is removed.
      if (innerEnd <= inner) {
        builder.resize(entryStart);
        continue;
      }
      // The closing quote is set aside so that SanitizeKey sees only the key's inner text, and is
      // then put back.
      std::string closing = builder.substr(innerEnd);
      builder.resize(innerEnd);
      SanitizeKey(builder, inner);
      builder += closing;
    }
    builder += ':';
    // A child that fails or forms a cycle is removed along with its comma. first stays true, so
    // the next entry starts without a leading comma.
    if (!SerializeObject(item, builder, options, path, nextDepth)) {
      builder.resize(entryStart);
      continue;
    }
    first = false;
  }
  builder += '}';
}

void DefaultJsonSerializer::SerializeCollectionObject(const std::vector<Value>& items, std::string& builder,
                                                      const JsonSerializeOptions& options, ObjectPath& path,
                                                      int depth) {
  const int nextDepth = path.size() <= 1 ? depth : depth + 1;
  if (nextDepth > options.MaxRecursionLimit) {
    builder += "[]";
    return;
  }
  builder += '[';
  bool first = true;
  for (const Value& item : items) {
    const std::size_t itemStart = builder.size();
    // The same size guard as for dictionaries. With three strings of kMaxJsonLength bytes each,
    // only the first is written.
    if (itemStart > kMaxJsonLength) break;
    if (!first) builder += ',';
    if (!SerializeObject(item, builder, options, path, nextDepth)) {
      builder.resize(itemStart);
      continue;
    }
    first = false;
  }
  builder += ']';
}

bool DefaultJsonSerializer::SerializeObjectPropertyList(const Value& value, std::string& builder,
                                                        const JsonSerializeOptions& options, ObjectPath& path,
                                                        int depth) {
  const Internal::ObjectReflectionCache::ObjectPropertyList properties = reflection_.LookupObjectProperties(value);
  if (properties.IsSimpleValue()) {
    // An object with no readable properties is written as a scalar if possible, otherwise as its
    // quoted ToString text.
    if (!SerializeSimpleObjectValue(value, builder, options, true)) SerializeObjectAsString(value, builder, options);
    return true;
  }
  // Objects use depth against the limit with >=, while containers use nextDepth with >. So a
  // nested object at the limit becomes its quoted text rather than "{}".
  if (depth >= options.MaxRecursionLimit) {
    SerializeObjectAsString(value, builder, options);
    return true;
  }
  // Exceptions switch to ExceptionOptions only when the caller passed the shared DefaultOptions
  // record, compared by address. Any other options record, such as JsonConverterWithSpaces', is
  // used as given.
  const JsonSerializeOptions& used =
      (&options == &DefaultOptions() && value.GetKind() == Value::Kind::Exception) ? ExceptionOptions() : options;
  PathScope scope(path, value.Identity());
  builder += '{';
  bool first = true;
  for (const Internal::ObjectReflectionCache::PropertyValue& property : properties) {
    // Properties whose getter produced null, and properties without names, are skipped before any
    // comma is written.
    if (property.Name.empty() || property.Value.IsNull()) continue;
    const std::size_t propertyStart = builder.size();
    if (!first) builder += used.SuppressSpaces ? "," : ", ";
    AppendPropertyName(builder, property.Name);
    builder += ':';
    const TypeCode code = property.Value.Code();
    // Non-object property values skip SerializeObject and its Rollback, and are written directly
    // as scalars.
    if (code != TypeCode::Object) {
      SerializeSimpleTypeCodeValue(property.Value, code, builder, used, false);
    } else if (!SerializeObject(property.Value, builder, used, path, depth + 1)) {
      builder.resize(propertyStart);
      continue;
    }
    first = false;
  }
  builder += '}';
  return true;
}

void DefaultJsonSerializer::SerializeObjectAsString(const Value& value, std::string& builder,
                                                    const JsonSerializeOptions& options) {
  // forceToString quotes numbers and booleans and turns null into "", which is needed for
  // dictionary keys.
  if (SerializeSimpleObjectValue(value, builder, options, true)) return;
  AppendQuotedEscaped(builder, value.ToString({}, Invariant()), options.EscapeUnicode);
}

bool DefaultJsonSerializer::SerializeSimpleObjectValue(const Value& value, std::string& builder,
                                                       const JsonSerializeOptions& options, bool forceToString) {
  const TypeCode code = value.Code();
  if (code != TypeCode::Object) {
    SerializeSimpleTypeCodeValue(value, code, builder, options, forceToString);
    return true;
  }
  if (const auto* offset = value.TryGet<Platform::DateTimeOffset>()) {
    AppendQuotedEscaped(builder, offset->ToString("yyyy-MM-dd HH:mm:ss zzz", Invariant()), options.EscapeUnicode);
    return true;
  }
  // Exceptions are kept out of this branch even when formattable, so they reach reflection and
  // become objects.
  if (value.GetKind() != Value::Kind::Exception && value.IsFormattable()) {
    const std::size_t start = builder.size();
    builder += '"';
    // The raw text is written first and then escaped in place from just after the opening quote.
    // This avoids building a temporary string.
    value.AppendTo(builder, {}, Invariant());
    PerformJsonEscapeWhenNeeded(builder, start + 1, options.EscapeUnicode);
    builder += '"';
    return true;
  }
  return false;
}

void DefaultJsonSerializer::SerializeSimpleTypeCodeValue(const Value& value, TypeCode code, std::string& builder,
                                                         const JsonSerializeOptions& options, bool forceToString) {
  if (code == TypeCode::Empty || value.IsNull()) {
    // Under forceToString, null becomes "". This is how a null dictionary key is written.
    builder += forceToString ? "\"\"" : "null";
  } else if (code == TypeCode::String || code == TypeCode::Char) {
    if (const std::string* text = value.TryGet<std::string>()) {
      AppendQuotedEscaped(builder, *text, options.EscapeUnicode);
    } else {
      std::string character;
      Platform::AppendUtf8(character, *value.TryGet<char32_t>());
      AppendQuotedEscaped(builder, character, options.EscapeUnicode);
    }
  } else if (IsIntegerCode(code)) {
    if (const Platform::EnumInfo* info = value.GetEnumInfo(); info != nullptr && !options.EnumAsInteger) {
      uint64_t bits = 0;
      bool isSigned = false;
      value.TryGetIntegerBits(bits, isSigned);
      builder += '"';
      const std::size_t start = builder.size();
      // The name comes from the shared enumeration cache. It is escaped in place afterwards, since
      // names are not assumed to be JSON-safe.
      enumNames_.Append(builder, *info, bits);
      PerformJsonEscapeWhenNeeded(builder, start, options.EscapeUnicode);
      builder += '"';
      return;
    }
    if (forceToString) builder += '"';
    Internal::StringBuilderExt::AppendNumericInvariant(builder, value, code);
    if (forceToString) builder += '"';
  } else if (code == TypeCode::DateTime) {
    builder += '"';
    Internal::StringBuilderExt::AppendXmlDateTimeUtcRoundTrip(builder, value.As<Platform::DateTime>());
    builder += '"';
  } else if ((code == TypeCode::Single && std::isfinite(value.As<float>())) ||
             (code == TypeCode::Double && std::isfinite(value.As<double>())) || code == TypeCode::Decimal) {
    if (forceToString) builder += '"';
    Internal::StringBuilderExt::AppendNumericInvariant(builder, value, code);
    if (forceToString) builder += '"';
  } else {
    // Everything left over lands here: booleans, and non-finite Single and Double values. Booleans
    // are unquoted unless forceToString; all others are quoted, so NaN is written as "NaN" and
    // negative infinity as "-Infinity".
    const std::string text = Internal::XmlHelper::XmlConvertToString(value);
    if (code == TypeCode::Boolean && !forceToString) {
      builder += text;
    } else {
      builder += '"';
      builder += text;
      builder += '"';
    }
  }
}

JsonConverterWithSpaces::JsonConverterWithSpaces(std::shared_ptr<DefaultJsonSerializer> serializer)
    : serializer_(std::move(serializer)) {
  // The copy below is taken after SuppressSpaces is cleared, so exception output also uses ", ".
  options_.SuppressSpaces = false;
  exceptionOptions_ = options_;
  exceptionOptions_.SanitizeDictionaryKeys = true;
}

bool JsonConverterWithSpaces::SerializeObject(const Value& value, std::string& builder) {
  const JsonSerializeOptions& options =
      value.GetKind() == Value::Kind::Exception ? exceptionOptions_ : options_;
  return serializer_->SerializeObject(value, builder, options);
}

}  // namespace Inkwell::Layouts
