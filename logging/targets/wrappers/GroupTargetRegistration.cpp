/*
 * Registers the abstract compound base and the four group targets with the module builder, so
 * configuration can create the groups by name. The base carries the Targets property, read through
 * Targets and written through SetTargets, whose items are parsed as an array of "target" elements.
 * Each group names its configuration type through kTargetAttribute and is marked IsCompound. Only
 * the fallback group adds properties of its own.
 */
#include "logging/targets/wrappers/GroupTargetRegistration.h"

#include <utility>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/targets/Target.h"
#include "logging/targets/wrappers/CompoundTargetBase.h"
#include "logging/targets/wrappers/FallbackGroupTarget.h"
#include "logging/targets/wrappers/RandomizeGroupTarget.h"
#include "logging/targets/wrappers/RoundRobinGroupTarget.h"
#include "logging/targets/wrappers/SplitGroupTarget.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"

namespace Inkwell::Targets::Wrappers {

void DescribeGroupTargets(Platform::ModuleBuilder& module) {
  // One argument list, shared by the attribute of all four groups.
  const std::vector<std::pair<std::string, Platform::Value>> compound{{"IsCompound", Platform::Value(true)}};
  module.Class<CompoundTargetBase>("Inkwell.Targets.Wrappers.CompoundTargetBase")
      .Base<Target>()
      .Abstract()
      .Property("Targets", &CompoundTargetBase::Targets, &CompoundTargetBase::SetTargets,
                {Config::ArrayParameter(Platform::TypeOf<Target>(), "target")});

  module.Class<SplitGroupTarget>("Inkwell.Targets.Wrappers.SplitGroupTarget")
      .Base<CompoundTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("SplitGroup")}, compound);
  // The property names match the getters and setters they bind, so the configuration names equal
  // the method names.
  module.Class<FallbackGroupTarget>("Inkwell.Targets.Wrappers.FallbackGroupTarget")
      .Base<CompoundTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("FallbackGroup")}, compound)
      .Property("ReturnToFirstOnSuccess", &FallbackGroupTarget::ReturnToFirstOnSuccess,
                &FallbackGroupTarget::SetReturnToFirstOnSuccess)
      .Property("EnableBatchWrite", &FallbackGroupTarget::EnableBatchWrite, &FallbackGroupTarget::SetEnableBatchWrite);
  module.Class<RandomizeGroupTarget>("Inkwell.Targets.Wrappers.RandomizeGroupTarget")
      .Base<CompoundTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("RandomizeGroup")}, compound);
  module.Class<RoundRobinGroupTarget>("Inkwell.Targets.Wrappers.RoundRobinGroupTarget")
      .Base<CompoundTargetBase>()
      .Attribute(kTargetAttribute, {Platform::Value("RoundRobinGroup")}, compound);
}

}  // namespace Inkwell::Targets::Wrappers
