#include "logging/targets/TargetRegistration.h"

#include <memory>
#include <optional>
#include <string>

#include "logging/internal/ISupportsInitialize.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/Target.h"
#include "logging/targets/TargetWithLayout.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Targets {

void DescribeTargetBases(Platform::ModuleBuilder& module) {
  using LayoutPtr = std::shared_ptr<Layouts::Layout>;

  module.Class<Target>("Inkwell.Targets.Target")
      .Base<Platform::Object>()
      .Implements<Internal::ISupportsInitialize>()
      .Abstract()
      .Property(
          "Name", [](const Target& target) { return target.Name(); },
          [](Target& target, std::string name) { target.SetName(std::move(name)); })
      .Property(
          "OptimizeBufferReuse", [](const Target& target) { return target.OptimizeBufferReuse(); },
          [](Target& target, bool value) { target.SetOptimizeBufferReuse(value); })
      .Property(
          "LayoutWithLock", [](const Target& target) { return target.LayoutWithLock(); },
          [](Target& target, std::optional<bool> value) { target.SetLayoutWithLock(value); });

  module.Class<TargetWithLayout>("Inkwell.Targets.TargetWithLayout")
      .Base<Target>()
      .Abstract()
      .Property(
          "Layout", [](const TargetWithLayout& target) { return target.Layout(); },
          [](TargetWithLayout& target, LayoutPtr layout) { target.SetLayout(std::move(layout)); });

  module.Class<TargetWithLayoutHeaderAndFooter>("Inkwell.Targets.TargetWithLayoutHeaderAndFooter")
      .Base<TargetWithLayout>()
      .Abstract()
      .Property(
          "Header", [](const TargetWithLayoutHeaderAndFooter& target) { return target.Header(); },
          [](TargetWithLayoutHeaderAndFooter& target, LayoutPtr layout) { target.SetHeader(std::move(layout)); })
      .Property(
          "Footer", [](const TargetWithLayoutHeaderAndFooter& target) { return target.Footer(); },
          [](TargetWithLayoutHeaderAndFooter& target, LayoutPtr layout) { target.SetFooter(std::move(layout)); });
}

}  // namespace Inkwell::Targets
