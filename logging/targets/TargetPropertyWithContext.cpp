/*
 * Stores the property's name and include-empty flag itself and passes layout, value type, default
 * value and rendering to the owned ValueTypeLayoutInfo.
 */
#include "logging/targets/TargetPropertyWithContext.h"

#include <utility>

#include "platform/TypeOf.h"

namespace Inkwell::Targets {

TargetPropertyWithContext::TargetPropertyWithContext() : TargetPropertyWithContext(std::string(), nullptr) {}

TargetPropertyWithContext::TargetPropertyWithContext(std::string name, std::shared_ptr<Layouts::Layout> layout)
    : name_(std::move(name)) {
  // A null layout is stored as the shared empty layout.
  info_.SetLayout(std::move(layout));
}

const Platform::TypeInfo* TargetPropertyWithContext::PropertyType() const {
  const Platform::TypeInfo* type = info_.ValueType();
  // Falls back to the std::string type while no value type is set, so this getter never returns
  // null.
  return type != nullptr ? type : &Platform::TypeOf<std::string>();
}

void TargetPropertyWithContext::SetIncludeEmptyValue(bool include) {
  includeEmptyValue_ = include;
  // ValueTypeLayoutInfo holds only the inverse, ForceDefaultValueNull, so the flag is also kept
  // here for the getter. For example, false sets ForceDefaultValueNull to true.
  info_.SetForceDefaultValueNull(!include);
}

Platform::Value TargetPropertyWithContext::RenderValue(const LogEventInfo& logEvent) {
  return info_.RenderValue(logEvent);
}

}  // namespace Inkwell::Targets
