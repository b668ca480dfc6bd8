// TargetPropertyWithContext: a named value that context-aware targets collect (a configuration
// item, registered as "Inkwell.Targets.TargetPropertyWithContext" for property lists).
//
//   Name               "" by default
//   Layout             the value's layout (the shared empty layout by default)
//   PropertyType       the value type; reads as the string type while unset
//   DefaultValue       the layout used when the rendered value is missing (or, by the empty-string
//                      rule of ValueTypeLayoutInfo, empty)
//   IncludeEmptyValue  false by default; setting false makes the default value the null value
//                      (ForceDefaultValueNull), setting true clears that. A new item has neither set.
//
// Every value setting lives in one ValueTypeLayoutInfo owned by the item. Settings are for
// configuration time, before events flow.
//
// Example:
//   TargetPropertyWithContext property("user", Layouts::Layout::FromString("${event-properties:user}"));
//   Platform::Value value = property.RenderValue(*event);
#pragma once

#include <memory>
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/ValueTypeLayoutInfo.h"
#include "platform/Object.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Targets {

class TargetPropertyWithContext : public Platform::Object {
 public:
  // Empty name, shared empty layout.
  TargetPropertyWithContext();
  TargetPropertyWithContext(std::string name, std::shared_ptr<Layouts::Layout> layout);

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::shared_ptr<Layouts::Layout>& Layout() const noexcept { return info_.Layout(); }
  void SetLayout(std::shared_ptr<Layouts::Layout> layout) { info_.SetLayout(std::move(layout)); }
  const Platform::TypeInfo* PropertyType() const;
  void SetPropertyType(const Platform::TypeInfo* type) { info_.SetValueType(type); }
  const std::shared_ptr<Layouts::Layout>& DefaultValue() const noexcept { return info_.DefaultValue(); }
  void SetDefaultValue(std::shared_ptr<Layouts::Layout> value) { info_.SetDefaultValue(std::move(value)); }
  bool IncludeEmptyValue() const noexcept { return includeEmptyValue_; }
  void SetIncludeEmptyValue(bool include);

  // The value for the event through the ValueTypeLayoutInfo; null for none.
  Platform::Value RenderValue(const LogEventInfo& logEvent);

  const Layouts::ValueTypeLayoutInfo& ValueTypeLayoutInfo() const noexcept { return info_; }

 private:
  std::string name_;
  bool includeEmptyValue_ = false;
  Layouts::ValueTypeLayoutInfo info_;
};

}  // namespace Inkwell::Targets
