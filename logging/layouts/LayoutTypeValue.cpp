/*
 * Implements the value sources: LayoutTypeValue renders its layout, converts the text through an
 * IPropertyTypeConverter and caches the last (text, value) pair; StringLayoutTypeValue returns the
 * rendered text as a value. BuildLayoutTypeValue picks among these and FixedLayoutTypeValue,
 * folding a fixed text that parses at build time into a fixed value. All conversions pass through
 * TryParseValueFromString and TryParseValueFromObject, which turn a conversion failure into a null
 * value after a warning unless the exception must be rethrown.
 */
#include "logging/layouts/LayoutTypeValue.h"

#include <exception>

#include "logging/InternalLogger.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"

namespace Inkwell::Layouts {

const Platform::TypeInfo& LayoutValueTypes::StringType() { return Platform::TypeOf<std::string>(); }

const Platform::TypeInfo& LayoutValueTypes::ObjectType() { return Platform::TypeOf<Platform::Value>(); }

// ---- LayoutTypeValue ----------------------------------------------------------------------------

LayoutTypeValue::LayoutTypeValue(std::shared_ptr<Layout> innerLayout, const Platform::TypeInfo& valueType,
                                 std::optional<std::string> parseFormat, const Platform::CultureInfo* parseCulture,
                                 std::shared_ptr<Config::IPropertyTypeConverter> converter)
    : innerLayout_(innerLayout ? std::move(innerLayout) : Layout::Empty()),
      valueType_(&valueType),
      parseFormat_(std::move(parseFormat)),
      parseCulture_(parseCulture),
      converter_(std::move(converter)) {}

std::shared_ptr<Config::IPropertyTypeConverter> LayoutTypeValue::ResolveConverter(
    const Config::LoggingConfiguration* configuration) {
  const std::shared_ptr<Config::ServiceRepository> repository =
      Config::ServiceRepositoryExtensions::GetServiceProvider(configuration);
  // No repository means no converter, so the source then gives none for every conversion.
  return repository ? repository->TryGetService<Config::IPropertyTypeConverter>() : nullptr;
}

std::optional<Platform::Value> LayoutTypeValue::TryParseFixedValue() {
  // Only a SimpleLayout can report fixed text; any other layout stays rendered per event.
  const auto* simple = dynamic_cast<const SimpleLayout*>(innerLayout_.get());
  if (simple == nullptr || !simple->IsFixedText()) return std::nullopt;
  Platform::Value value = TryParseValueFromString(*simple->FixedText());
  // A null or empty result returns nullopt, so the builder keeps the converting source instead of
  // folding to a fixed value.
  if (value.IsNull()) return std::nullopt;
  if (const std::string* text = value.TryGet<std::string>(); text != nullptr && text->empty()) return std::nullopt;
  return value;
}

Platform::Value LayoutTypeValue::RenderObjectValue(const LogEventInfo& logEvent, std::string* builder) {
  Platform::Value raw;
  // A raw value skips rendering and the cache; non-empty raw text falls through and is rendered as
  // text below.
  if (innerLayout_->TryGetRawValue(logEvent, raw)) {
    if (raw.IsNull()) return {};
    const std::string* rawText = raw.TryGet<std::string>();
    if (rawText == nullptr) return TryParseValueFromObject(raw);
    // Empty raw text is not converted: "" for the string type, otherwise none.
    if (rawText->empty()) return TryParseValueFromString(*rawText);
  }

  // Loaded once, so the comparison and the text reuse below see the same pair even if another
  // thread publishes meanwhile.
  const std::shared_ptr<const CachedPair> last = lastValue_.Load();
  const std::string text = RenderStringValue(logEvent, builder, last.get());
  if (last && last->text == text) return last->value;

  Platform::Value value = TryParseValueFromString(text);
  // A null result from non-empty text means the conversion failed; returning before the store
  // keeps failures out of the cache, so each failed render converts and warns again.
  if (value.IsNull() && !text.empty()) return value;  // a failed conversion is not remembered
  // The pair is replaced only when there was none, its text was empty, or the new text is shorter
  // than 3 UTF-16 units: with "42" cached, "7" replaces it but "100" does not.
  if (!last || last->text.empty() || Platform::Utf16Length(text) < 3) {
    lastValue_.Store(std::make_shared<const CachedPair>(CachedPair{text, value}));
  }
  return value;
}

std::string LayoutTypeValue::RenderStringValue(const LogEventInfo& logEvent, std::string* builder,
                                               const CachedPair* last) {
  if (innerLayout_->OffersStringValue()) {
    if (std::optional<std::string> direct = innerLayout_->GetFormattedString(logEvent)) return std::move(*direct);
  }
  // Without a builder, or with one the caller already filled, the layout renders into a string of
  // its own.
  if (builder == nullptr || !builder->empty()) return innerLayout_->Render(logEvent);

  innerLayout_->Render(logEvent, *builder);
  std::string text;
  if (!builder->empty()) {
    // An unchanged text keeps the cached string; otherwise the builder's text is taken.
    text = (last != nullptr && !last->text.empty() && *builder == last->text) ? last->text : *builder;
  }
  // The builder is handed back empty, as RenderObjectValue's contract requires.
  builder->clear();
  return text;
}

Platform::Value LayoutTypeValue::TryParseValueFromString(const std::string& text) {
  if (!text.empty()) return TryParseValueFromObject(Platform::Value(text));
  // Example: empty text for the string type gives "", for an int type none.
  return LayoutValueTypes::IsStringType(valueType_) ? Platform::Value(text) : Platform::Value();
}

Platform::Value LayoutTypeValue::TryParseValueFromObject(const Platform::Value& value) {
  if (!converter_) return {};
  try {
    std::optional<Platform::FormatProvider> provider;
    // A provider is built only from the parse culture; without one the converter gets null.
    if (parseCulture_ != nullptr) provider.emplace(*parseCulture_);
    std::optional<std::string_view> format;
    if (parseFormat_) format = *parseFormat_;
    return converter_->Convert(value, valueType_, format, provider ? &*provider : nullptr);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Exceptions the policy marks are rethrown; every other one is logged and gives none.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    const Platform::TypeInfo* type = value.GetType();
    // A value with no type is logged with an empty type name.
    InternalLogger::Warn(error, "Failed converting object '{0}' of type {1} into type {2}", value,
                         type != nullptr ? type->FullName() : std::string(), valueType_->FullName());
    return {};
  }
}

std::string LayoutTypeValue::ToString() const { return innerLayout_->ToString(); }

// ---- StringLayoutTypeValue ----------------------------------------------------------------------

Platform::Value StringLayoutTypeValue::RenderObjectValue(const LogEventInfo& logEvent, std::string*) {
  // The builder is ignored; the layout always renders into a new string.
  return Platform::Value(layout_->Render(logEvent));
}

std::string StringLayoutTypeValue::ToString() const { return layout_->ToString(); }

// ---- BuildLayoutTypeValue -----------------------------------------------------------------------

std::shared_ptr<ILayoutTypeValue> BuildLayoutTypeValue(const std::shared_ptr<Layout>& layout,
                                                       const Platform::TypeInfo* valueType,
                                                       const std::optional<std::string>& parseFormat,
                                                       const Platform::CultureInfo* parseCulture) {
  std::shared_ptr<Layout> source = layout;
  if (!source) {
    if (LayoutValueTypes::IsValueType(valueType)) {
      // A value type with no layout gives its default instance, fixed for every event.
      return std::make_shared<FixedLayoutTypeValue>(valueType->DefaultValue());
    }
    if (valueType == nullptr || LayoutValueTypes::IsStringType(valueType)) {
      return std::make_shared<FixedLayoutTypeValue>(Platform::Value(std::string()));
    }
    // Other types still get a source, built on the shared empty layout.
    source = Layout::Empty();
  }

  // The aliasing constructor shares ownership of the layout while pointing at its ILayoutTypeValue
  // side.
  if (auto* typed = dynamic_cast<ILayoutTypeValue*>(source.get())) return std::shared_ptr<ILayoutTypeValue>(source, typed);

  if (valueType != nullptr && !LayoutValueTypes::IsStringType(valueType)) {
    auto converting = std::make_shared<LayoutTypeValue>(source, *valueType, parseFormat, parseCulture,
                                                        LayoutTypeValue::ResolveConverter(source->LoggingConfiguration()));
    // The converter comes from the layout's own configuration; a fixed text that parses now is
    // folded into a fixed value.
    if (std::optional<Platform::Value> fixed = converting->TryParseFixedValue()) {
      return std::make_shared<FixedLayoutTypeValue>(std::move(*fixed));
    }
    return converting;
  }
  // An unset type or the string type renders the layout as text.
  return std::make_shared<StringLayoutTypeValue>(std::move(source));
}

}  // namespace Inkwell::Layouts
