// The type-registry descriptions of the group targets: "Inkwell.Targets.Wrappers.CompoundTargetBase"
// (abstract; its Targets list) and the four groups under their registered names ("SplitGroup",
// "FallbackGroup", "RandomizeGroup", "RoundRobinGroup", marked IsCompound). Called by
// Internal::RegisterLibrary.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Targets::Wrappers {

void DescribeGroupTargets(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Targets::Wrappers
