// Value sources: what turns a log event into a value of a requested type rather than into text.
//
//   ILayoutTypeValue        the object-valued source: InnerType (the value's type), RenderObjectValue
//                           (event, optional builder) -> value, null for none
//   LayoutTypeValue         renders a layout and converts the result to a value type through the
//                           IPropertyTypeConverter service; keeps a one-entry (text, value) cache
//   FixedLayoutTypeValue    always the same value (InnerType the value's type, none for null)
//   StringLayoutTypeValue   a layout rendered as text (InnerType the string type)
//   BuildLayoutTypeValue    chooses one of them for a layout and a requested type (below)
//
// Type tests: the "string type" is System.String, the "object type" System.Object (TypeOf<Value>()),
// a "value type" a TypeInfo with IsValueType(); its default instance is TypeInfo::DefaultValue().
//
// LayoutTypeValue, per event:
//   1. when the layout gives a raw value: null -> none; not text -> converted; "" -> parsed as text;
//      other text continues with 2.
//   2. the text: the layout's direct text when it gives one; else Render, or the given (empty)
//      builder, which is left empty again.
//   3. the cached pair's value when its text equals the new text; else the text is parsed (empty text
//      gives none, or "" for the string type) and the pair is remembered when there was none, its
//      text was empty, or the new text is shorter than 3 UTF-16 units.
// A failed conversion writes Warn "Failed converting object '{0}' of type {1} into type {2}" with the
// exception and gives none (nothing is cached, so every failed rendering writes it once). Without a
// converter service every conversion gives none.
//
// Threads: sources are shared by every thread that renders the layout. The cache is an immutable
// (text, value) pair behind an atomically published pointer: a reader sees a matching pair or none,
// and a stale pair only costs a parse.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "logging/LogEventInfo.h"
#include "logging/config/IPropertyTypeConverter.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/CultureInfo.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {
class LoggingConfiguration;
}

namespace Inkwell::Layouts {

class Layout;

class ILayoutTypeValue {
 public:
  virtual ~ILayoutTypeValue() = default;

  // The source that does the work: each source answers itself, a typed layout its current source.
  virtual const ILayoutTypeValue& InnerLayout() const noexcept { return *this; }
  // The type of the values (null when unknown, as for a fixed null).
  virtual const Platform::TypeInfo* InnerType() const noexcept = 0;
  // The value for the event; null for none. `builder`, when given, is an empty builder the source
  // may render into (it is left empty).
  virtual Platform::Value RenderObjectValue(const LogEventInfo& logEvent, std::string* builder) = 0;
  // The layout the source renders, for initialisation and the thread-agnostic answer (null for a
  // fixed value).
  virtual std::shared_ptr<Layout> RenderedLayout() const { return nullptr; }
  virtual std::string ToString() const = 0;

 protected:
  ILayoutTypeValue() = default;
  ILayoutTypeValue(const ILayoutTypeValue&) = default;
  ILayoutTypeValue& operator=(const ILayoutTypeValue&) = default;
};

// Type tests shared by the typed layouts and ValueTypeLayoutInfo.
struct LayoutValueTypes {
  static const Platform::TypeInfo& StringType();
  static const Platform::TypeInfo& ObjectType();
  static bool IsStringType(const Platform::TypeInfo* type) noexcept { return type == &StringType(); }
  static bool IsObjectType(const Platform::TypeInfo* type) noexcept { return type == &ObjectType(); }
  // Whether a default instance can be made: value types only.
  static bool IsValueType(const Platform::TypeInfo* type) noexcept { return type != nullptr && type->IsValueType(); }
};

class LayoutTypeValue final : public ILayoutTypeValue {
 public:
  // `converter` null: every conversion gives none.
  LayoutTypeValue(std::shared_ptr<Layout> innerLayout, const Platform::TypeInfo& valueType,
                  std::optional<std::string> parseFormat, const Platform::CultureInfo* parseCulture,
                  std::shared_ptr<Config::IPropertyTypeConverter> converter);

  // The IPropertyTypeConverter service of the configuration's log factory, else the global one's,
  // else null.
  static std::shared_ptr<Config::IPropertyTypeConverter> ResolveConverter(const Config::LoggingConfiguration* configuration);

  const Platform::TypeInfo* InnerType() const noexcept override { return valueType_; }
  const std::shared_ptr<Config::IPropertyTypeConverter>& ValueTypeConverter() const noexcept { return converter_; }
  const std::optional<std::string>& ValueParseFormat() const noexcept { return parseFormat_; }
  const Platform::CultureInfo* ValueParseCulture() const noexcept { return parseCulture_; }

  // The value of a layout with fixed text (a SimpleLayout whose FixedText is set), parsed now;
  // nullopt when the layout is not fixed, the text is empty or the parse gives none.
  std::optional<Platform::Value> TryParseFixedValue();

  Platform::Value RenderObjectValue(const LogEventInfo& logEvent, std::string* builder) override;
  std::shared_ptr<Layout> RenderedLayout() const override { return innerLayout_; }
  // The inner layout's text form.
  std::string ToString() const override;

 private:
  struct CachedPair {
    std::string text;
    Platform::Value value;
  };

  std::string RenderStringValue(const LogEventInfo& logEvent, std::string* builder, const CachedPair* last);
  // Non-empty text converted; empty text: "" for the string type, else none.
  Platform::Value TryParseValueFromString(const std::string& text);
  // The converter's conversion; a failure is written at Warn and gives none.
  Platform::Value TryParseValueFromObject(const Platform::Value& value);

  const std::shared_ptr<Layout> innerLayout_;
  const Platform::TypeInfo* const valueType_;
  const std::optional<std::string> parseFormat_;
  const Platform::CultureInfo* const parseCulture_;
  const std::shared_ptr<Config::IPropertyTypeConverter> converter_;
  Internal::PublishedPointer<const CachedPair> lastValue_;
};

class FixedLayoutTypeValue final : public ILayoutTypeValue {
 public:
  explicit FixedLayoutTypeValue(Platform::Value value) : value_(std::move(value)) {}

  const Platform::Value& Value() const noexcept { return value_; }
  const Platform::TypeInfo* InnerType() const noexcept override {
    return value_.IsNull() ? nullptr : value_.GetType();
  }
  Platform::Value RenderObjectValue(const LogEventInfo&, std::string*) override { return value_; }
  // The value's text, "null" for null.
  std::string ToString() const override { return value_.IsNull() ? "null" : value_.ToString(); }

 private:
  const Platform::Value value_;
};

class StringLayoutTypeValue final : public ILayoutTypeValue {
 public:
  explicit StringLayoutTypeValue(std::shared_ptr<Layout> layout) : layout_(std::move(layout)) {}

  const Platform::TypeInfo* InnerType() const noexcept override { return &LayoutValueTypes::StringType(); }
  Platform::Value RenderObjectValue(const LogEventInfo& logEvent, std::string* builder) override;
  std::shared_ptr<Layout> RenderedLayout() const override { return layout_; }
  std::string ToString() const override;

 private:
  const std::shared_ptr<Layout> layout_;
};

// The source for `layout` (null for none) and the requested type (null for unset):
//   1. no layout: a value type gives a fixed default instance; an unset or string type a fixed "";
//      any other type continues with the shared empty layout.
//   2. a typed layout is its own source.
//   3. a type set and not the string type: a LayoutTypeValue with the converter of the layout's
//      configuration (see ResolveConverter), or a fixed source when its fixed value parses now.
//   4. otherwise a StringLayoutTypeValue.
std::shared_ptr<ILayoutTypeValue> BuildLayoutTypeValue(const std::shared_ptr<Layout>& layout,
                                                       const Platform::TypeInfo* valueType,
                                                       const std::optional<std::string>& parseFormat,
                                                       const Platform::CultureInfo* parseCulture);

}  // namespace Inkwell::Layouts
