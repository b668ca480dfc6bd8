/*
 * Writes log events as JSON. JsonLayout renders an object whose members come in a fixed order:
 * configured attributes, then the global diagnostics context, then scope properties, then event
 * properties. Each member is written speculatively and cut back to its starting size when its
 * value turns out empty or unwritable. JsonArrayLayout does the same for array items. Delimiters,
 * converters and the layout precalculation list are cached in published pointers: InitializeLayout
 * fills or clears the precalculation, and CloseLayout clears them all so the next use resolves
 * them again.
 */
#include "logging/layouts/JsonLayout.h"

#include <algorithm>
#include <span>
#include <utility>

#include "logging/GlobalDiagnosticsContext.h"
#include "logging/InkwellConfigurationException.h"
#include "logging/ScopeContext.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/JsonEscaping.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Text.h"

namespace Inkwell::Layouts {

namespace {

using LayoutList = std::vector<std::shared_ptr<Layout>>;

// The process's own serializer, used when a configuration's services offer no JSON converter.
std::shared_ptr<IJsonConverter> FallbackSerializer() {
  // The serializer is allocated once and never deleted, so it stays alive for any later call, even
  // during static destruction.
  static const auto* serializer = new std::shared_ptr<IJsonConverter>(std::make_shared<DefaultJsonSerializer>());
  return *serializer;
}

// Whether text holds nothing but JSON white space (space, tab, CR, LF); true for "".
bool IsJsonWhiteSpace(std::string_view text) {
  // The empty string counts as white space here, so raw text that renders empty is handled like
  // blank text.
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A service looked up through resolve; a failure to resolve it (the fatal kinds excepted) reads as none.
template <typename Resolve>
auto ResolvedOrNone(Resolve&& resolve) -> decltype(resolve()) {
  try {
    return resolve();
  } catch (...) {
    // Exceptions that MustBeRethrownImmediately selects are rethrown; any other resolution failure
    // becomes a null result.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return nullptr;
  }
}

// The JSON converter of the configuration's services, else the process's serializer.
template <typename Resolve>
std::shared_ptr<IJsonConverter> ConverterOrFallback(Resolve&& resolve) {
  std::shared_ptr<IJsonConverter> resolved = ResolvedOrNone(std::forward<Resolve>(resolve));
  return resolved ? resolved : FallbackSerializer();
}

bool IsLettersAndDigits(std::string_view name) {
  for (Platform::Utf8CodePoint c : Platform::CodePoints(name)) {
    // An invalid UTF-8 sequence or any non-letter, non-digit character means the name must be
    // escaped.
    if (!c.valid || !Platform::IsLetterOrDigit(c.value)) return false;
  }
  return true;
}

bool IsNullOrEmptyText(const Platform::Value& value) {
  if (value.IsNull()) return true;
  const std::string* text = value.TryGet<std::string>();
  return text != nullptr && text->empty();
}

// Whether the builder ends in an empty JSON string ("" not preceded by a backslash).
bool EndsWithEmptyString(const std::string& builder, std::size_t start) {
  const std::size_t size = builder.size();
  // At least two bytes after start must be the value, so a bare "" written before start cannot
  // match.
  if (size < start + 2 || builder[size - 1] != '"' || builder[size - 2] != '"') return false;
  // A quote escaped as \" followed by a closing quote is not an empty string; "" with nothing
  // before it in the builder is.
  return size < 3 || builder[size - 3] != '\\';
}

void StorePrecalculation(Internal::PublishedPointer<const LayoutList>& slot,
                         std::optional<LayoutList> chosen) {
  // A nullopt choice stores null, which PrecalculateBuilderInternal receives as a null list.
  slot.Store(chosen ? std::make_shared<const LayoutList>(std::move(*chosen)) : nullptr);
}

}  // namespace

PropertyNameSet MakePropertyNameSet() { return PropertyNameSet(0, Platform::TextKeyHash{true}, Platform::TextKeyEqual{true}); }

// ---- JsonAttribute -----------------------------------------------------------------------------

JsonAttribute::JsonAttribute() = default;

// The setters run in the body rather than as member initializers, so the name goes through
// SetName's escaping.
JsonAttribute::JsonAttribute(std::string name, std::shared_ptr<Layouts::Layout> layout, bool encode)
    : JsonAttribute() {
  SetName(std::move(name));
  SetLayout(std::move(layout));
  encode_ = encode;
}

void JsonAttribute::SetName(std::string name) {
  // A name that is empty or made only of letters and digits needs no escaping and is stored
  // untouched. An empty name is refused later, by InitializeLayout.
  if (name.empty() || IsLettersAndDigits(name)) {
    name_ = std::move(name);
    return;
  }
  std::string escaped;
  AppendStringEscape(escaped, Platform::Trim(name), false);
  name_ = std::move(escaped);
}

void JsonAttribute::SetIncludeEmptyValue(bool include) {
  includeEmptyValue_ = include;
  // info_ gets the opposite flag, so the typed value path follows the same include setting.
  info_.SetForceDefaultValueNull(!include);
}

bool JsonAttribute::RenderAppendJsonValue(const LogEventInfo& logEvent, IJsonConverter& converter,
                                          std::string& builder) {
  // Without a value type, the layout's text is the value: quoted and escaped when encode_ is set,
  // inserted raw otherwise.
  if (info_.ValueType() == nullptr) {
    // The opening quote goes in before start, so the escaping below never touches it.
    if (encode_) builder += '"';
    const std::size_t start = builder.size();
    Layout()->Render(logEvent, builder);
    if (encode_) {
      // On false, the caller cuts back to before the member, which also removes this opening
      // quote.
      if (builder.size() == start && !includeEmptyValue_) return false;
      PerformJsonEscapeWhenNeeded(builder, start, escapeUnicode_);
      builder += '"';
      return true;
    }
    // Raw text that is empty or only white space is no JSON value: "name": alone is no JSON.
    if (IsJsonWhiteSpace(std::string_view(builder).substr(start))) {
      // Blank raw text is removed. It is then replaced by null only when empty values are
      // included; otherwise the member is dropped.
      builder.resize(start);
      if (!includeEmptyValue_) return false;
      builder += "null";
    }
    return true;
  }
  const Platform::Value value = info_.RenderValue(logEvent);
  // Null or empty text is skipped before serializing unless empty values are included.
  if (!includeEmptyValue_ && IsNullOrEmptyText(value)) return false;
  // A value the converter cannot write is left out with its name: "name": alone is no JSON.
  return converter.SerializeObject(value, builder);
}

// ---- LimitRecursionJsonConvert -------------------------------------------------------------------

LimitRecursionJsonConvert::LimitRecursionJsonConvert(int maxRecursionLimit, bool suppressSpaces,
                                                     std::shared_ptr<IJsonConverter> converter)
    : converter_(std::move(converter)), serializer_(dynamic_cast<DefaultJsonSerializer*>(converter_.get())) {
  // A negative limit is clamped to 0, so -1 gives 0.
  options_.MaxRecursionLimit = std::max(0, maxRecursionLimit);
  options_.SuppressSpaces = suppressSpaces;
  options_.SanitizeDictionaryKeys = true;
}

bool LimitRecursionJsonConvert::SerializeObject(const Platform::Value& value, std::string& builder) {
  // The options, which carry the recursion limit, space suppression and key sanitizing, apply only
  // when the wrapped converter is a DefaultJsonSerializer. Any other converter is called without
  // them.
  if (serializer_ != nullptr) return serializer_->SerializeObject(value, builder, options_);
  return converter_->SerializeObject(value, builder);
}

// ---- JsonLayout --------------------------------------------------------------------------------

JsonLayout::JsonLayout() : excludeProperties_(MakePropertyNameSet()) { RefreshJsonDelimiters(); }

void JsonLayout::SetSuppressSpaces(bool value) {
  suppressSpaces_ = value;
  RefreshJsonDelimiters();
}

void JsonLayout::SetIndentJson(bool value) {
  indentJson_ = value;
  // Indenting turns space suppression off, but a later SetSuppressSpaces(true) can turn it back on
  // under indenting, and then names end in ": with no space.
  if (value) suppressSpaces_ = false;
  RefreshJsonDelimiters();
}

void JsonLayout::SetExcludeProperties(const PropertyNameSet& names) {
  PropertyNameSet copy = MakePropertyNameSet();
  copy.insert(names.begin(), names.end());
  excludeProperties_ = std::move(copy);
}

// A new Delimiters object is built and swapped in rather than edited, so a render that loaded the
// previous one keeps a consistent set. For example, the default set writes { "a": 1, "b": 2 }.
void JsonLayout::RefreshJsonDelimiters() {
  auto delimiters = std::make_shared<Delimiters>();
  if (indentJson_) {
    delimiters->beginFirst = "{\r\n  \"";
    delimiters->end = "\r\n}";
    delimiters->beginFurther = ",\r\n  \"";
  } else if (suppressSpaces_) {
    delimiters->beginFirst = "{\"";
    delimiters->end = "}";
    delimiters->beginFurther = ",\"";
  } else {
    delimiters->beginFirst = "{ \"";
    delimiters->end = " }";
    delimiters->beginFurther = ", \"";
  }
  delimiters->endName = suppressSpaces_ ? "\":" : "\": ";
  delimiters_.Store(std::move(delimiters));
}

void JsonLayout::InitializeLayout() {
  // Scanning runs first. The scope and event-property flags then pick which scan results are set.
  PerformObjectScanning();
  const bool scope = IncludeScopeProperties();
  if (scope) {
    SetObjectScanResults(false, false, StackTraceUsage());
  } else if (includeEventProperties_) {
    SetObjectScanResults(ThreadAgnostic(), true, StackTraceUsage());
  }
  // The precalculation list covers attribute layouts only when no scope or event properties are
  // included; otherwise it is cleared. Null attributes add null entries, so the list lines up with
  // attributes_.
  if (!scope && !includeEventProperties_) {
    LayoutList layouts;
    for (const auto& attribute : attributes_) layouts.push_back(attribute ? attribute->Layout() : nullptr);
    StorePrecalculation(precalculateLayouts_, ResolveLayoutPrecalculation(std::span<const std::shared_ptr<Layout>>(layouts)));
  } else {
    precalculateLayouts_.Store(nullptr);
  }
  for (const auto& attribute : attributes_) {
    // Null or unnamed attributes are refused only here, after the precalculation has been stored.
    if (!attribute || attribute->Name().empty()) {
      throw InkwellConfigurationException("JsonLayout: Contains invalid JsonAttribute with unassigned Name-property");
    }
    if (attribute->Encode()) continue;
    auto* nested = dynamic_cast<JsonLayout*>(attribute->Layout().get());
    if (nested == nullptr) continue;
    // A nested object under an attribute that drops empty values is told to write nothing when
    // empty. Unless the nested layout already set RenderEmptyObject, the blank text then makes
    // RenderAppendJsonValue drop the whole member.
    if (!attribute->IncludeEmptyValue() && !nested->RenderEmptyObject().has_value()) nested->SetRenderEmptyObject(false);
    // A spaced or indented parent turns space suppression off in nested layouts that have it on.
    if ((!suppressSpaces_ || indentJson_) && nested->SuppressSpaces()) nested->SetSuppressSpaces(false);
  }
}

void JsonLayout::CloseLayout() {
  // Clearing the caches makes the next render resolve the converters again. This is also the only
  // place where changes to the recursion limit or spacing reach an already-built converter.
  precalculateLayouts_.Store(nullptr);
  jsonConverter_.Store(nullptr);
  configuredConverter_.Store(nullptr);
  valueFormatter_.Store(nullptr);
}

std::shared_ptr<IJsonConverter> JsonLayout::ConfiguredJsonConverter() {
  if (auto converter = configuredConverter_.Load()) return converter;
  // The first resolved converter is cached. If the services give none, or resolution fails, the
  // process's fallback serializer is used.
  return configuredConverter_.PublishIfEmpty(ConverterOrFallback([this] { return ResolveService<IJsonConverter>(); }));
}

std::shared_ptr<IJsonConverter> JsonLayout::JsonConverter() {
  if (auto converter = jsonConverter_.Load()) return converter;
  // The wrapper captures maxRecursionLimit_ and suppressSpaces_ at the first call, and the cache
  // keeps those values until CloseLayout clears it.
  auto limited = std::make_shared<LimitRecursionJsonConvert>(maxRecursionLimit_, suppressSpaces_, ConfiguredJsonConverter());
  return jsonConverter_.PublishIfEmpty(std::move(limited));
}

std::shared_ptr<IValueFormatter> JsonLayout::ValueFormatter() {
  if (auto formatter = valueFormatter_.Load()) return formatter;
  std::shared_ptr<IValueFormatter> resolved = ResolvedOrNone([this] { return ResolveService<IValueFormatter>(); });
  // A missing formatter is not cached, so each later call tries to resolve it again.
  if (!resolved) return nullptr;
  return valueFormatter_.PublishIfEmpty(std::move(resolved));
}

void JsonLayout::PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) {
  const auto chosen = precalculateLayouts_.Load();
  PrecalculateBuilderInternal(logEvent, builder, chosen.get());
}

std::optional<std::string> JsonLayout::GetFormattedMessage(const LogEventInfo& logEvent) {
  return RenderAllocateBuilder(logEvent);
}

void JsonLayout::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  if (RenderJsonFormattedMessage(logEvent, builder)) return;
  // An unset renderEmptyObject_ counts as true, so an event with no members gives { } or {} unless
  // it was set to false.
  if (renderEmptyObject_.value_or(true)) builder += suppressSpaces_ ? "{}" : "{ }";
}

void JsonLayout::BeginMember(std::string& builder, const Delimiters& delimiters, bool first,
                             std::string_view name) const {
  // The first member's delimiter also carries the opening brace, so nothing is written until some
  // member succeeds.
  builder += first ? delimiters.beginFirst : delimiters.beginFurther;
  builder.append(name);
  builder += delimiters.endName;
}

bool JsonLayout::RenderJsonFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  // One delimiter set is loaded for the whole render, so a concurrent spacing change cannot mix
  // two styles in one object.
  const std::shared_ptr<const Delimiters> delimiters = delimiters_.Load();
  bool wrote = false;
  if (!attributes_.empty()) {
    const std::shared_ptr<IJsonConverter> converter = JsonConverter();
    for (const auto& attribute : attributes_) {
      if (!attribute) continue;
      const std::size_t start = builder.size();
      BeginMember(builder, *delimiters, !wrote, attribute->Name());
      // A false result from RenderAppendJsonValue cuts the builder back to start, which removes
      // the delimiter and name as well as any partial value.
      if (attribute->RenderAppendJsonValue(logEvent, *converter, builder)) {
        wrote = true;
      } else {
        builder.resize(start);
      }
    }
  }
  // Context entries are written in that order; empty names are skipped, but excludeProperties_ is
  // not applied to them.
  if (includeGdc_) {
    const auto context = GlobalDiagnosticsContext::GetReadOnlyDict();
    for (const auto& [name, value] : *context) {
      if (name.empty()) continue;
      AppendJsonPropertyValue(logEvent, name, value, nullptr, MessageTemplates::CaptureType{}, builder, wrote);
    }
  }
  if (IncludeScopeProperties()) {
    const auto properties = ScopeContext::GetAllProperties();
    for (const auto& [name, value] : *properties) {
      if (name.empty() || excludeProperties_.contains(name)) continue;
      AppendJsonPropertyValue(logEvent, name, value, nullptr, MessageTemplates::CaptureType{}, builder, wrote);
    }
  }
  if (includeEventProperties_ && logEvent.HasProperties()) {
    const auto properties = logEvent.Properties();
    auto enumerator = properties->GetEnumerator();
    while (enumerator.MoveNext()) {
      const MessageTemplates::MessageTemplateParameter parameter = enumerator.CurrentParameter();
      if (parameter.Name().empty() || excludeProperties_.contains(parameter.Name())) continue;
      // Only event properties pass their format and capture type, so only these can be serialized
      // or stringified specially.
      AppendJsonPropertyValue(logEvent, parameter.Name(), parameter.Value(), &parameter.Format(),
                              parameter.CaptureType(), builder, wrote);
    }
  }
  // The closing delimiter is added only when at least one member was written, matching the opening
  // brace that the first member supplied.
  if (wrote) builder += delimiters->end;
  return wrote;
}

void JsonLayout::AppendJsonPropertyValue(const LogEventInfo& logEvent, std::string_view name,
                                         const Platform::Value& value, const std::optional<std::string>* format,
                                         MessageTemplates::CaptureType capture, std::string& builder, bool& wrote) {
  // With a null format, as for context entries, both flags are false and the value goes through
  // the limited converter.
  const bool serialize = format != nullptr && capture == MessageTemplates::CaptureType::Serialize;
  const bool stringify = format != nullptr && capture == MessageTemplates::CaptureType::Stringify;
  // For serialized values only null counts as empty; otherwise null or empty text is dropped
  // before anything is written.
  if (excludeEmptyProperties_ && (serialize ? value.IsNull() : IsNullOrEmptyText(value))) return;

  const std::shared_ptr<const Delimiters> delimiters = delimiters_.Load();
  const std::size_t start = builder.size();
  builder += wrote ? delimiters->beginFurther : delimiters->beginFirst;
  // Property names are escaped here at render time, while attribute names were escaped once, in
  // SetName.
  AppendStringEscape(builder, name, false);
  builder += delimiters->endName;
  const std::size_t valueStart = builder.size();

  bool written = false;
  if (serialize && maxRecursionLimit_ <= 1) {
    // With a limit of 1 or less, a serialized value bypasses the limiting wrapper and uses the
    // configured converter directly.
    written = ConfiguredJsonConverter()->SerializeObject(value, builder);
  } else if (stringify) {
    builder += '"';
    const std::size_t textStart = builder.size();
    if (auto formatter = ValueFormatter()) {
      // The formatter writes straight into the builder, after the opening quote, so escaping can
      // start at textStart.
      formatter->FormatValue(value, format->value_or(""), capture, logEvent.FormatProvider(), builder);
    } else {
      builder += value.ToString();
    }
    PerformJsonEscapeWhenNeeded(builder, textStart, false);
    builder += '"';
    written = true;
  } else {
    written = JsonConverter()->SerializeObject(value, builder);
  }
  // A failed write, or a value that came out as "" while empty properties are excluded, removes
  // the whole member. An example is a stringified value that formats to empty text.
  if (!written || (excludeEmptyProperties_ && EndsWithEmptyString(builder, valueStart))) {
    builder.resize(start);
    return;
  }
  wrote = true;
}

std::string JsonLayout::ToString() const {
  // Without attributes, the description names only the type and whether event properties are
  // included.
  if (attributes_.empty()) {
    std::string text(GetType().Name());
    if (includeEventProperties_) text += ": IncludeEventProperties=true";
    return text;
  }
  return ToStringWithNestedItems<std::shared_ptr<JsonAttribute>>(
      *this, std::span<const std::shared_ptr<JsonAttribute>>(attributes_),
      [](const std::shared_ptr<JsonAttribute>& attribute) {
        return attribute ? attribute->Name() + "=" + attribute->Layout()->ToString() : std::string();
      });
}

// ---- JsonArrayLayout ---------------------------------------------------------------------------

void JsonArrayLayout::InitializeLayout() {
  PerformObjectScanning();
  // Every item, null entries included, goes into the precalculation choice.
  StorePrecalculation(precalculateLayouts_, ResolveLayoutPrecalculation(std::span<const std::shared_ptr<Layout>>(items_)));
}

void JsonArrayLayout::CloseLayout() {
  precalculateLayouts_.Store(nullptr);
  // Only the converter cache is cleared here, since this layout has no other resolved service.
  jsonConverter_.Store(nullptr);
}

std::shared_ptr<IJsonConverter> JsonArrayLayout::JsonConverter() {
  if (auto converter = jsonConverter_.Load()) return converter;
  return jsonConverter_.PublishIfEmpty(ConverterOrFallback([this] { return ResolveService<IJsonConverter>(); }));
}

void JsonArrayLayout::PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) {
  const auto chosen = precalculateLayouts_.Load();
  PrecalculateBuilderInternal(logEvent, builder, chosen.get());
}

std::optional<std::string> JsonArrayLayout::GetFormattedMessage(const LogEventInfo& logEvent) {
  return RenderAllocateBuilder(logEvent);
}

void JsonArrayLayout::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  bool wrote = false;
  for (const auto& item : items_) {
    if (!item) continue;
    const std::size_t start = builder.size();
    // The first written item opens the array. Later items get a comma, with a space unless spaces
    // are suppressed.
    builder += !wrote ? (suppressSpaces_ ? "[" : "[ ") : (suppressSpaces_ ? "," : ", ");
    const std::size_t valueStart = builder.size();
    Platform::Value raw;
    // A nested JSON layout writes its own JSON and is inserted without quotes.
    if (dynamic_cast<JsonLayout*>(item.get()) != nullptr) {
      item->Render(logEvent, builder);
    } else if (item->TryGetRawValue(logEvent, raw)) {
      // A raw value the converter cannot write is removed, which leaves the builder at valueStart
      // so the check below drops the item.
      if (!JsonConverter()->SerializeObject(raw, builder)) builder.resize(valueStart);
    } else {
      builder += '"';
      item->Render(logEvent, builder);
      // Size valueStart + 1 means only the opening quote was written. The quote is removed so the
      // item is dropped instead of written as "".
      if (builder.size() == valueStart + 1) {
        builder.resize(valueStart);
      } else {
        // Text items escape non-ASCII characters too, starting after the opening quote.
        PerformJsonEscapeWhenNeeded(builder, valueStart + 1, true);
        builder += '"';
      }
    }
    // An item that wrote nothing also loses its separator. For example, items rendering x and then
    // nothing give [ "x" ].
    if (builder.size() == valueStart) {
      builder.resize(start);
      continue;
    }
    wrote = true;
  }
  if (wrote) {
    builder += suppressSpaces_ ? "]" : " ]";
  } else if (renderEmptyObject_) {
    builder += suppressSpaces_ ? "[]" : "[ ]";
  }
}

std::string JsonArrayLayout::ToString() const {
  return ToStringWithNestedItems<std::shared_ptr<Layout>>(
      *this, std::span<const std::shared_ptr<Layout>>(items_),
      [](const std::shared_ptr<Layout>& item) { return item ? item->ToString() : std::string(); });
}

}  // namespace Inkwell::Layouts
