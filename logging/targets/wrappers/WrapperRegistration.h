// The type-registry descriptions of the target wrappers ("Inkwell.Targets.Wrappers.*"): the
// abstract WrapperTargetBase with its WrappedTarget property, the asynchronous wrapper and the other
// wrappers with their options, and the nested FilteringRule. Called by Internal::RegisterLibrary.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Targets::Wrappers {

void DescribeTargetWrappers(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Targets::Wrappers
