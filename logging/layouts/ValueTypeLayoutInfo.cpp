/*
 * Holds a layout, a target value type, an optional default layout, and a parse format and culture.
 * From these it lazily builds two value sources through BuildLayoutTypeValue, one for the layout
 * and one for the default. Each source lives in a slot: readers Load it and, when the slot is
 * empty, build a source and keep whatever PublishIfEmpty returns. Each setter clears the slot of
 * every source that depends on what it changed, and the setters for type and default recompute
 * whether empty text falls back to the default. RenderValue renders through the layout source and
 * uses the default source on null or, under that rule, on empty text.
 */
#include "logging/layouts/ValueTypeLayoutInfo.h"

#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/TypedLayout.h"

namespace Inkwell::Layouts {

// Starting from the shared empty layout, together with SetLayout's replacement of null, keeps
// layout_ non-null.
ValueTypeLayoutInfo::ValueTypeLayoutInfo() : layout_(Layouts::Layout::Empty()) {}

void ValueTypeLayoutInfo::SetLayout(std::shared_ptr<Layouts::Layout> layout) {
  layout_ = layout ? std::move(layout) : Layouts::Layout::Empty();
  // Only an unset type is inferred. A typed layout supplies its inner type, so
  // TypedLayout<int64_t> gives int64_t, while an explicitly set type is kept.
  if (valueType_ == nullptr) {
    if (const auto* typed = dynamic_cast<const ILayoutTypeValue*>(layout_.get())) {
      valueType_ = typed->InnerType();
      UpdateEmptyStringRule();
    }
  }
  // Only the layout source is cleared, because the default source does not use layout_.
  layoutValue_.Store(nullptr);
}

void ValueTypeLayoutInfo::SetValueType(const Platform::TypeInfo* valueType) {
  valueType_ = valueType;
  UpdateEmptyStringRule();
  // The type feeds both sources, so both slots are cleared.
  layoutValue_.Store(nullptr);
  defaultLayoutValue_.Store(nullptr);
}

void ValueTypeLayoutInfo::SetDefaultValue(std::shared_ptr<Layouts::Layout> defaultValue) {
  defaultValue_ = std::move(defaultValue);
  UpdateEmptyStringRule();
  defaultLayoutValue_.Store(nullptr);
}

bool ValueTypeLayoutInfo::ForceDefaultValueNull() const noexcept {
  // This compares pointers, so only the shared null-value layout counts.
  return defaultValue_ != nullptr && defaultValue_ == NullValueLayout();
}

void ValueTypeLayoutInfo::SetForceDefaultValueNull(bool force) {
  if (force) {
    defaultValue_ = NullValueLayout();
  } else if (ForceDefaultValueNull()) {
    defaultValue_ = nullptr;
  }
  UpdateEmptyStringRule();
  defaultLayoutValue_.Store(nullptr);
}

void ValueTypeLayoutInfo::SetValueParseFormat(std::optional<std::string> format) {
  valueParseFormat_ = std::move(format);
  layoutValue_.Store(nullptr);
  defaultLayoutValue_.Store(nullptr);
}

void ValueTypeLayoutInfo::SetValueParseCulture(const Platform::CultureInfo* culture) {
  valueParseCulture_ = culture;
  layoutValue_.Store(nullptr);
  defaultLayoutValue_.Store(nullptr);
}

// Decides whether RenderValue treats empty text as missing. A set type that is neither string nor
// object always does. Otherwise, no default or a SimpleLayout default with empty text gives false,
// the null default gives true only for the object type, and any other default gives true. For
// example, string with the forced null default gives false.
void ValueTypeLayoutInfo::UpdateEmptyStringRule() {
  if (valueType_ != nullptr && !LayoutValueTypes::IsStringType(valueType_) &&
      !LayoutValueTypes::IsObjectType(valueType_)) {
    useDefaultWhenEmptyString_ = true;
    return;
  }
  if (defaultValue_ == nullptr) {
    useDefaultWhenEmptyString_ = false;
  } else if (const auto* simple = dynamic_cast<const SimpleLayout*>(defaultValue_.get());
             simple != nullptr && simple->Text().empty()) {
    useDefaultWhenEmptyString_ = false;
  } else if (defaultValue_ == NullValueLayout()) {
    useDefaultWhenEmptyString_ = LayoutValueTypes::IsObjectType(valueType_);
  } else {
    useDefaultWhenEmptyString_ = true;
  }
}

std::shared_ptr<ILayoutTypeValue> ValueTypeLayoutInfo::LayoutValue() {
  // On a miss the source is built from the current inputs; a setter clearing the slot later makes
  // the next call rebuild it.
  std::shared_ptr<ILayoutTypeValue> source = layoutValue_.Load();
  if (!source) {
    source = layoutValue_.PublishIfEmpty(
        BuildLayoutTypeValue(layout_, valueType_, valueParseFormat_, valueParseCulture_));
  }
  return source;
}

std::shared_ptr<ILayoutTypeValue> ValueTypeLayoutInfo::DefaultLayoutValue() {
  std::shared_ptr<ILayoutTypeValue> source = defaultLayoutValue_.Load();
  if (!source) {
    // The default source uses the same type, format and culture; a null defaultValue_ builds the
    // same source as a missing layout.
    source = defaultLayoutValue_.PublishIfEmpty(
        BuildLayoutTypeValue(defaultValue_, valueType_, valueParseFormat_, valueParseCulture_));
  }
  return source;
}

Platform::Value ValueTypeLayoutInfo::RenderValue(const LogEventInfo& logEvent) {
  Platform::Value value = LayoutValue()->RenderObjectValue(logEvent, nullptr);
  // Without a default a missing value stays missing (not a default instance of the type).
  if (defaultValue_ == nullptr) return value;
  // A null value is replaced by what the default source renders for the same event.
  if (value.IsNull()) return DefaultLayoutValue()->RenderObjectValue(logEvent, nullptr);
  // Empty text falls back only under the rule from UpdateEmptyStringRule; for example, an int32_t
  // type with a default of "0" turns "" into 0.
  if (useDefaultWhenEmptyString_) {
    if (const std::string* text = value.TryGet<std::string>(); text != nullptr && text->empty()) {
      return DefaultLayoutValue()->RenderObjectValue(logEvent, nullptr);
    }
  }
  return value;
}

}  // namespace Inkwell::Layouts
