/*
 * Describes the small targets to the type registry. Each class gets its registry name, its base,
 * and the kTargetAttribute short name that configuration uses to pick it. Its settable properties
 * are bound to getter and setter pairs, and its inspection-only values are read-only. The
 * MethodCall entries also describe the nested parameter item and the abstract base that holds the
 * parameter list. DescribeSmallTargets must run with a ModuleBuilder before the registry can
 * resolve these short names.
 */
#include "logging/targets/SmallTargetRegistration.h"

#include <memory>
#include <string>
#include <utility>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/DebugTargets.h"
#include "logging/targets/MemoryTarget.h"
#include "logging/targets/MethodCallTarget.h"
#include "logging/targets/NullTarget.h"
#include "logging/targets/Target.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"

namespace Inkwell::Targets {

// LayoutPtr is the value type passed to the Layout and DefaultValue setters of MethodCallParameter
// below.
void DescribeSmallTargets(Platform::ModuleBuilder& module) {
  using LayoutPtr = std::shared_ptr<Layouts::Layout>;

  // Logs is exposed as the Snapshot() result rather than as the target's list object. MaxLogsCount
  // is a plain read-write property.
  module.Class<MemoryTarget>("Inkwell.Targets.MemoryTarget")
      .Base<TargetWithLayoutHeaderAndFooter>()
      .Attribute(kTargetAttribute, {Platform::Value("Memory")})
      .Property("MaxLogsCount", &MemoryTarget::MaxLogsCount, &MemoryTarget::SetMaxLogsCount)
      .ReadOnly("Logs", [](const MemoryTarget& target) { return target.Logs().Snapshot(); });

  // FormatMessage is the only writable setting. The counter, last message and last event are
  // read-only views of what Write recorded.
  module.Class<NullTarget>("Inkwell.Targets.NullTarget")
      .Base<TargetWithLayout>()
      .Attribute(kTargetAttribute, {Platform::Value("Null")})
      .Property("FormatMessage", &NullTarget::FormatMessage, &NullTarget::SetFormatMessage)
      .ReadOnly("LogEventCounter", &NullTarget::LogEventCounter)
      .ReadOnly("LastMessage", &NullTarget::LastMessage)
      .ReadOnly("LastLogEvent", &NullTarget::LastLogEvent);

  // Debug exposes its counter and last rendered text read-only, with no writable setting of its
  // own.
  module.Class<DebugTarget>("Inkwell.Targets.DebugTarget")
      .Base<TargetWithLayout>()
      .Attribute(kTargetAttribute, {Platform::Value("Debug")})
      .ReadOnly("Counter", &DebugTarget::Counter)
      .ReadOnly("LastMessage", &DebugTarget::LastMessage);

  // Debugger and DebugSystem add no properties. They only register their short names and the
  // header and footer base.
  module.Class<DebuggerTarget>("Inkwell.Targets.DebuggerTarget")
      .Base<TargetWithLayoutHeaderAndFooter>()
      .Attribute(kTargetAttribute, {Platform::Value("Debugger")});

  module.Class<DebugSystemTarget>("Inkwell.Targets.DebugSystemTarget")
      .Base<TargetWithLayoutHeaderAndFooter>()
      .Attribute(kTargetAttribute, {Platform::Value("DebugSystem")});

  // This item carries the configuration-item attribute instead of kTargetAttribute. It is a nested
  // element of a target, not a target. Name, Layout and DefaultValue go through lambdas that move
  // the incoming value into the setter. ParameterType and Type bind member pointers directly.
  module.Class<MethodCallParameter>("Inkwell.Targets.MethodCallParameter")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property(
          "Name", [](const MethodCallParameter& item) { return item.Name(); },
          [](MethodCallParameter& item, std::string name) { item.SetName(std::move(name)); })
      .Property(
          "Layout", [](const MethodCallParameter& item) { return item.Layout(); },
          [](MethodCallParameter& item, LayoutPtr layout) { item.SetLayout(std::move(layout)); })
      .Property("ParameterType", &MethodCallParameter::ParameterType, &MethodCallParameter::SetParameterType)
      .Property("Type", &MethodCallParameter::Type, &MethodCallParameter::SetType)
      .Property(
          "DefaultValue", [](const MethodCallParameter& item) { return item.DefaultValue(); },
          [](MethodCallParameter& item, LayoutPtr layout) { item.SetDefaultValue(std::move(layout)); });

  // The base is marked abstract and has no target attribute, so it carries the shared Parameters
  // list without being a usable target itself.
  module.Class<MethodCallTargetBase>("Inkwell.Targets.MethodCallTargetBase")
      .Base<Target>()
      .Abstract()
      .Property(
          "Parameters", [](const MethodCallTargetBase& target) { return target.Parameters(); },
          [](MethodCallTargetBase& target, MethodCallTargetBase::ParameterList parameters) {
            // The list is moved into the setter. The trailing descriptor passes
            // Config::ArrayParameter with the MethodCallParameter type and the item name
            // "parameter".
            target.SetParameters(std::move(parameters));
          },
          {Config::ArrayParameter(Platform::TypeOf<MethodCallParameter>(), "parameter")});

  // ClassName and MethodName are the two strings that MethodCallTarget's initialisation checks and
  // resolves against the registry.
  module.Class<MethodCallTarget>("Inkwell.Targets.MethodCallTarget")
      .Base<MethodCallTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("MethodCall")})
      .Property(
          "ClassName", [](const MethodCallTarget& target) { return target.ClassName(); },
          [](MethodCallTarget& target, std::string value) { target.SetClassName(std::move(value)); })
      .Property(
          "MethodName", [](const MethodCallTarget& target) { return target.MethodName(); },
          [](MethodCallTarget& target, std::string value) { target.SetMethodName(std::move(value)); });
}

}  // namespace Inkwell::Targets
