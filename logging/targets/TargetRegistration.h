// The type-registry descriptions of the target base classes and the context items:
// "Inkwell.Targets.Target" (the base of the target kind), TargetWithLayout,
// TargetWithLayoutHeaderAndFooter, "Inkwell.Targets.TargetPropertyWithContext" and
// "Inkwell.Targets.TargetWithContext+TargetWithContextLayout". Called by Internal::RegisterLibrary.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Targets {

void DescribeTargetBases(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Targets
