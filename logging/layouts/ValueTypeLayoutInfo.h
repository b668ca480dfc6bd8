// ValueTypeLayoutInfo: a value rendered from a layout and converted to a requested type, with a
// default for a missing (or, by the empty-string rule, empty) result. Settable from configuration
// ("Inkwell.Layouts.ValueTypeLayoutInfo", a configuration item, so the object scan reaches its layouts).
//
//   Layout                never null (null stores the shared empty layout); with ValueType unset, a
//                         typed layout sets ValueType to its InnerType
//   ValueType             the requested type (null: unset)
//   DefaultValue          the layout used for a missing value (null: none)
//   ForceDefaultValueNull true when DefaultValue is the shared null value (NullValueLayout()); setting
//                         true stores it, false removes it when it is the current default
//   ValueParseFormat, ValueParseCulture   passed to the conversion
//
// RenderValue(event): LayoutValue's object value; when it is none, or the empty-string rule holds and
// it is "", DefaultLayoutValue's, if a DefaultValue is set (without one a missing value stays none). The rule: true when ValueType is set and is neither the string nor
// the object type; otherwise false without a default, with a default SimpleLayout of empty text, and
// with the shared null default (unless ValueType is the object type); true otherwise.
//
// The two sources (BuildLayoutTypeValue of LayoutTypeValue.h) are made on first need and published
// atomically; the setters clear them. Setters are for configuration time, before events flow.
//
// Example:
//   ValueTypeLayoutInfo info;
//   info.SetValueType(&Platform::TypeOf<int32_t>());
//   info.SetLayout(Layout::FromString("${event-properties:x}"));
//   info.SetDefaultValue(Layout::FromLiteral("0"));
//   Platform::Value v = info.RenderValue(*event);   // Int32 0 when x is missing
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutTypeValue.h"
#include "platform/CultureInfo.h"
#include "platform/Object.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Layouts {

class ValueTypeLayoutInfo : public Platform::Object {
 public:
  using FixedLayoutTypeValue = Layouts::FixedLayoutTypeValue;
  using StringLayoutTypeValue = Layouts::StringLayoutTypeValue;

  ValueTypeLayoutInfo();

  const std::shared_ptr<Layouts::Layout>& Layout() const noexcept { return layout_; }
  void SetLayout(std::shared_ptr<Layouts::Layout> layout);
  const Platform::TypeInfo* ValueType() const noexcept { return valueType_; }
  void SetValueType(const Platform::TypeInfo* valueType);
  const std::shared_ptr<Layouts::Layout>& DefaultValue() const noexcept { return defaultValue_; }
  void SetDefaultValue(std::shared_ptr<Layouts::Layout> defaultValue);
  bool ForceDefaultValueNull() const noexcept;
  void SetForceDefaultValueNull(bool force);
  const std::optional<std::string>& ValueParseFormat() const noexcept { return valueParseFormat_; }
  void SetValueParseFormat(std::optional<std::string> format);
  const Platform::CultureInfo* ValueParseCulture() const noexcept { return valueParseCulture_; }
  void SetValueParseCulture(const Platform::CultureInfo* culture);

  // The value for the event; null for none.
  Platform::Value RenderValue(const LogEventInfo& logEvent);

  // The sources, made on first need.
  std::shared_ptr<ILayoutTypeValue> LayoutValue();
  std::shared_ptr<ILayoutTypeValue> DefaultLayoutValue();
  bool UseDefaultWhenEmptyString() const noexcept { return useDefaultWhenEmptyString_; }

 private:
  void UpdateEmptyStringRule();

  std::shared_ptr<Layouts::Layout> layout_;
  const Platform::TypeInfo* valueType_ = nullptr;
  std::shared_ptr<Layouts::Layout> defaultValue_;
  std::optional<std::string> valueParseFormat_;
  const Platform::CultureInfo* valueParseCulture_ = nullptr;
  bool useDefaultWhenEmptyString_ = false;
  Internal::PublishedPointer<ILayoutTypeValue> layoutValue_;
  Internal::PublishedPointer<ILayoutTypeValue> defaultLayoutValue_;
};

}  // namespace Inkwell::Layouts
