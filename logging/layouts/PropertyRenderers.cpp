/*
 * Implements renderers that find values for layout output. They cover: one event property by name,
 * optionally followed along an object path; every event property, and optionally every scope
 * property, as key and value text; one global diagnostics context value; a named event property
 * written as plain text; and a constant database null. The renderers share file-local helpers for
 * direct text, lazy creation of the reflection cache, and placeholder replacement. Setters run
 * before rendering. Initialisation rejects an empty Item and re-renders the separator, and the
 * raw-value and direct-text accessors call EnsureInitialized before they look anything up. State
 * shared between threads lives in PublishedPointer slots.
 */
#include "logging/layouts/PropertyRenderers.h"

#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/ScopeContext.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/internal/StringBuilderExt.h"
#include "logging/layouts/FuncLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/Exception.h"

namespace Inkwell::LayoutRenderers {

namespace {

// These placeholders are searched for literally, brackets included, both when the format is
// validated and when it is substituted.
constexpr std::string_view kKeyPlaceholder = "[key]";
constexpr std::string_view kValuePlaceholder = "[value]";

// The value as text under Format and the provider, as direct text gives it.
std::string FormatToText(const Platform::Value& value, std::string_view format,
                         const std::optional<Platform::FormatProvider>& provider) {
  // An empty optional provider is passed to the formatter as a null pointer.
  std::string text;
  MessageTemplates::ValueFormatter::FormatToString(value, format, provider ? &*provider : nullptr, text);
  return text;
}

// The fast path returns an already published cache. Otherwise a cache is built from the
// configuration's service provider, and the caller receives whatever PublishIfEmpty returns rather
// than the freshly built object.
std::shared_ptr<Internal::ObjectReflectionCache> ReflectionCacheOf(
    Internal::PublishedPointer<Internal::ObjectReflectionCache>& slot, Config::LoggingConfiguration* configuration) {
  std::shared_ptr<Internal::ObjectReflectionCache> cache = slot.Load();
  if (cache != nullptr) return cache;
  std::shared_ptr<Config::IServiceProvider> services = Config::ServiceRepositoryExtensions::GetServiceProvider(configuration);
  return slot.PublishIfEmpty(std::make_shared<Internal::ObjectReflectionCache>(services));
}

// Each search resumes just past the text it inserted, so a replacement that contains the
// placeholder is not replaced again within the same call. For example, replacing "[key]" with "ab"
// in "[key]=[key]" matches at 0, then resumes at 2 and matches at 3, giving "ab=ab".
void ReplaceAll(std::string& text, std::string_view placeholder, std::string_view replacement) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + replacement.size())) {
    text.replace(at, placeholder.size(), replacement);
  }
}

}  // namespace

// ---- event-properties ---------------------------------------------------------------------------

void EventPropertiesLayoutRenderer::SetItem(std::string value) {
  item_ = std::move(value);
  // The key is rebuilt on every Item change so that the ignore-case key always wraps the current
  // name.
  RebuildKey();
}

void EventPropertiesLayoutRenderer::SetIgnoreCase(bool value) {
  ignoreCase_ = value;
  // Toggling IgnoreCase rebuilds the key as well; SetItem and SetIgnoreCase can be called in
  // either order.
  RebuildKey();
}

void EventPropertiesLayoutRenderer::RebuildKey() {
  // The case-insensitive key is built once per option change rather than on every lookup. A null
  // key means an exact-match lookup.
  ignoreCaseKey_ = ignoreCase_ ? std::make_shared<const PropertiesDictionary::IgnoreCasePropertyKey>(item_) : nullptr;
}

void EventPropertiesLayoutRenderer::InitializeLayoutRenderer() {
  // An empty Item fails initialisation, so a blank name is never looked up.
  if (item_.empty()) {
    throw InkwellConfigurationException(
        "EventProperty-LayoutRenderer Item-property must be assigned. Lookup blank value not supported.");
  }
}

bool EventPropertiesLayoutRenderer::TryGetValue(const LogEventInfo& logEvent, Platform::Value& value) {
  // With no properties the lookup reports not found, and the out value is left untouched.
  if (!logEvent.HasProperties()) return false;
  const std::shared_ptr<PropertiesDictionary> properties = logEvent.Properties();
  Platform::Value found;
  const bool present = ignoreCaseKey_ != nullptr ? properties->TryGetValue(*ignoreCaseKey_, found)
                                                 : properties->TryGetValue(Platform::Value(item_), found);
  if (!present) return false;
  // A path that cannot be followed replaces the value with null, but the function still returns
  // true, so the property counts as found.
  if (!objectPath_.PathNames().empty()) {
    Platform::Value followed;
    const auto cache = ReflectionCacheOf(reflection_, LoggingConfiguration());
    found = cache->TryGetObjectProperty(found, objectPath_.PathNames(), followed) ? std::move(followed)
                                                                                   : Platform::Value();
  }
  value = std::move(found);
  return true;
}

void EventPropertiesLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  Platform::Value value;
  // An absent property writes nothing; a found one, null included, goes through
  // AppendFormattedValue with Format and Culture.
  if (TryGetValue(logEvent, value)) AppendFormattedValue(builder, logEvent, value, format_, culture_);
}

// Always returns true. The value is null when the property is absent because the lookup's result
// is ignored and found starts out empty.
bool EventPropertiesLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  EnsureInitialized();
  Platform::Value found;
  TryGetValue(logEvent, found);
  value = std::move(found);
  return true;
}

std::optional<std::string> EventPropertiesLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  // Format "@" means the serialised form, so no direct text is offered.
  if (format_ == "@") return std::nullopt;
  EnsureInitialized();
  Platform::Value value;
  // An absent property gives an empty string rather than nullopt, whereas a found null still goes
  // through FormatToText.
  if (!TryGetValue(logEvent, value)) return std::string();
  return FormatToText(value, format_, GetFormatProvider(logEvent, culture_));
}

// ---- all-event-properties -----------------------------------------------------------------------

AllEventPropertiesLayoutRenderer::AllEventPropertiesLayoutRenderer() { SetFormat("[key]=[value]"); }

void AllEventPropertiesLayoutRenderer::SetSeparator(std::string value) {
  separatorOriginal_ = std::move(value);
  // The separator is rendered at once so that a value is usable before initialisation; the
  // original text is kept for the second render during initialisation.
  separator_ = Layouts::SimpleLayout::Evaluate(separatorOriginal_, LoggingConfiguration(), nullptr, false);
}

void AllEventPropertiesLayoutRenderer::SetFormat(std::string value) {
  // Both placeholders are required; a throw here leaves the previous format and mode in place,
  // because nothing has been assigned yet.
  if (value.find(kKeyPlaceholder) == std::string::npos) {
    throw Platform::ArgumentException("Invalid format: [key] placeholder is missing.");
  }
  if (value.find(kValuePlaceholder) == std::string::npos) {
    throw Platform::ArgumentException("Invalid format: [value] placeholder is missing.");
  }
  // Direct mode when the placeholders cut the format into exactly three pieces, [key] first.
  const std::size_t key = value.find(kKeyPlaceholder);
  const std::size_t valueAt = value.find(kValuePlaceholder);
  const bool single = value.find(kKeyPlaceholder, key + kKeyPlaceholder.size()) == std::string::npos &&
                      value.find(kValuePlaceholder, valueAt + kValuePlaceholder.size()) == std::string::npos;
  // Direct mode requires one of each placeholder, with [key] ending at or before [value] begins.
  // For "[key]=[value]", key is 0 and valueAt is 6; 0+5 <= 6, so the pieces are "", "=" and "".
  // For "[value]=[key]", or a format with two [key]s, every placeholder is replaced instead.
  directMode_ = single && key + kKeyPlaceholder.size() <= valueAt;
  if (directMode_) {
    beforeKey_ = value.substr(0, key);
    afterKey_ = value.substr(key + kKeyPlaceholder.size(), valueAt - key - kKeyPlaceholder.size());
    afterValue_ = value.substr(valueAt + kValuePlaceholder.size());
  }
  // The constructor also routes its default format through this setter, so the direct-mode pieces
  // are ready from construction onward.
  format_ = std::move(value);
}

std::shared_ptr<LayoutRenderer> AllEventPropertiesLayoutRenderer::DisableThreadAgnostic() const {
  // With scope properties off there is no replacement, and null is returned.
  if (!includeScopeProperties_) return nullptr;
  // One renderer for the process, without the thread-agnostic trait; it is never destroyed.
  static const auto* const shared = new std::shared_ptr<LayoutRenderer>(std::make_shared<FuncLayoutRenderer>(
      "", [](const LogEventInfo&, Config::LoggingConfiguration*) { return Platform::Value(std::string()); }));
  return *shared;
}

void AllEventPropertiesLayoutRenderer::InitializeLayoutRenderer() {
  // Renders the separator again from the kept original, this time with the configuration now
  // attached.
  separator_ = Layouts::SimpleLayout::Evaluate(separatorOriginal_, LoggingConfiguration());
}

void AllEventPropertiesLayoutRenderer::AppendProperty(std::string& builder, const std::string& name,
                                                      const Platform::Value& value,
                                                      const std::optional<std::string>& format,
                                                      const Platform::FormatProvider* provider, bool& first) {
  // When empty values are excluded, null values and empty strings are dropped. Values of other
  // types are kept even if their text would be empty.
  if (!includeEmptyValues_) {
    const std::string* text = value.TryGet<std::string>();
    if (value.IsNull() || (text != nullptr && text->empty())) return;
  }
  // NameSet hashes and compares with ordinal ignore-case, so an excluded name matches in any
  // letter case.
  if (!exclude_.empty() && exclude_.contains(name)) return;
  // first changes only after a property has passed both filters, so skipped properties leave no
  // stray separators.
  if (!first) builder += separator_;
  first = false;
  if (directMode_) {
    builder += beforeKey_;
    builder += name;
    builder += afterKey_;
    // Direct mode applies the property's own format, or an empty one, through the renderer's value
    // formatter; replace mode below ignores the per-property format.
    Internal::StringBuilderExt::AppendFormattedValue(builder, value, format.value_or(std::string()), provider,
                                                     *ValueFormatter());
    builder += afterValue_;
    return;
  }
  std::string valueText;
  // In replace mode the value is formatted with an empty format, and every placeholder in a copy
  // of the format is substituted.
  MessageTemplates::ValueFormatter::FormatToString(value, "", provider, valueText);
  std::string text = format_;
  ReplaceAll(text, kKeyPlaceholder, name);
  ReplaceAll(text, kValuePlaceholder, valueText);
  builder += text;
}

void AllEventPropertiesLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const bool hasProperties = logEvent.HasProperties();
  // Returns before building a format provider when there is nothing to write.
  if (!hasProperties && !includeScopeProperties_) return;
  const std::optional<Platform::FormatProvider> provider = GetFormatProvider(logEvent, culture_);
  const Platform::FormatProvider* formatProvider = provider ? &*provider : nullptr;
  // One first flag spans event and scope properties, so a separator goes between the last event
  // property and the first scope property.
  bool first = true;
  if (hasProperties) {
    PropertiesDictionary::PropertyDictionaryEnumerator properties(*logEvent.Properties());
    while (properties.MoveNext()) {
      const PropertiesDictionary::Parameter parameter = properties.CurrentParameter();
      AppendProperty(builder, parameter.Name(), parameter.Value(), parameter.Format(), formatProvider, first);
    }
  }
  if (includeScopeProperties_) {
    for (const auto& [name, value] : *ScopeContext::GetAllProperties()) {
      // Scope properties carry no per-property format, so direct mode formats them with an empty
      // format.
      AppendProperty(builder, name, value, std::nullopt, formatProvider, first);
    }
  }
}

// ---- gdc ----------------------------------------------------------------------------------------

void GdcLayoutRenderer::InitializeLayoutRenderer() {
  // An empty Item fails initialisation, just as it does for event-properties.
  if (item_.empty()) {
    throw InkwellConfigurationException(
        "Gdc-LayoutRenderer Item-property must be assigned. Lookup blank value not supported.");
  }
}

Platform::Value GdcLayoutRenderer::GetValue() {
  std::shared_ptr<const GlobalDiagnosticsContext::Map> snapshot = GlobalDiagnosticsContext::GetReadOnlyDict();
  const std::shared_ptr<const CachedLookup> cached = cache_.Load();
  // The cached record is reused only while the context returns the very same snapshot object;
  // pointer identity is compared, not contents.
  if (cached != nullptr && cached->snapshot == snapshot) return cached->value;
  Platform::Value value;
  if (snapshot != nullptr) {
    // A null snapshot or a missing item leaves the value null, and that null is cached as well.
    if (const Platform::Value* found = snapshot->Find(item_)) value = *found;
  }
  // The snapshot and value are published together as one immutable record, so a reader never pairs
  // the snapshot of one lookup with the value of another.
  cache_.Store(std::make_shared<const CachedLookup>(CachedLookup{std::move(snapshot), value}));
  return value;
}

void GdcLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const Platform::Value value = GetValue();
  // A null value with no Format writes nothing; with a Format set, null still goes through
  // AppendFormattedValue.
  if (value.IsNull() && format_.empty()) return;
  AppendFormattedValue(builder, logEvent, value, format_, culture_);
}

// The event is not consulted: the value depends only on the global context and Item. It is always
// reported as available.
bool GdcLayoutRenderer::TryGetRawValue(const LogEventInfo&, Platform::Value& value) {
  EnsureInitialized();
  value = GetValue();
  return true;
}

std::optional<std::string> GdcLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  if (format_ == "@") return std::nullopt;
  EnsureInitialized();
  // Unlike event-properties, a null value here still goes through FormatToText rather than
  // yielding an empty string.
  return FormatToText(GetValue(), format_, GetFormatProvider(logEvent, culture_));
}

// ---- install-context, db-null -------------------------------------------------------------------

void InstallContextLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  // An event without properties, or without the named one, writes nothing.
  if (!logEvent.HasProperties()) return;
  Platform::Value value;
  if (!logEvent.Properties()->TryGetValue(Platform::Value(parameter_), value)) return;
  // A null culture is passed, so this renderer has no Culture option; the value is written with an
  // empty format.
  const std::optional<Platform::FormatProvider> provider = GetFormatProvider(logEvent, nullptr);
  MessageTemplates::ValueFormatter::FormatToString(value, "", provider ? &*provider : nullptr, builder);
}

bool DbNullLayoutRenderer::TryGetRawValue(const LogEventInfo&, Platform::Value& value) {
  // Always succeeds with the database null, whatever the event; Append writes nothing for it.
  value = Platform::Value::DBNull();
  return true;
}

}  // namespace Inkwell::LayoutRenderers
