// The type-registry descriptions of the small targets: "Memory", "Null", "Debug", "Debugger",
// "DebugSystem", "MethodCall" (with "Inkwell.Targets.MethodCallTargetBase" and the nested item
// "Inkwell.Targets.MethodCallParameter"). Called by Internal::RegisterLibrary.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Targets {

void DescribeSmallTargets(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Targets
