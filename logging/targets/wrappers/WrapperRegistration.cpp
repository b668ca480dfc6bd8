#include "logging/targets/wrappers/WrapperRegistration.h"

#include <memory>
#include <utility>

#include "logging/targets/Target.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Targets::Wrappers {

void DescribeTargetWrappers(Platform::ModuleBuilder& module) {
  using TargetPtr = std::shared_ptr<Target>;

  module.Class<WrapperTargetBase>("Inkwell.Targets.Wrappers.WrapperTargetBase")
      .Base<Target>()
      .Abstract()
      .Property(
          "WrappedTarget", [](const WrapperTargetBase& wrapper) { return wrapper.WrappedTarget(); },
          [](WrapperTargetBase& wrapper, TargetPtr target) { wrapper.SetWrappedTarget(std::move(target)); });
}

}  // namespace Inkwell::Targets::Wrappers
