/*
 * Describes the target base classes, TargetPropertyWithContext and the nested context layout to a
 * ModuleBuilder, so configuration can read and set their properties by name. Each Class call gives
 * the registry name, the base class and any attributes or traits, then maps each property name to
 * a getter and a setter. The getters and setters call the public accessors, so a setter that does
 * more than store a value, such as SetIncludeEmptyValue, still runs its full logic. Target,
 * TargetWithLayout and TargetWithLayoutHeaderAndFooter form a Base chain and are marked Abstract.
 * Each class lists only the properties its own level adds.
 */
#include "logging/targets/TargetRegistration.h"

#include <memory>
#include <optional>
#include <string>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/Target.h"
#include "logging/targets/TargetPropertyWithContext.h"
#include "logging/targets/TargetWithContext.h"
#include "logging/targets/TargetWithLayout.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Targets {

void DescribeTargetBases(Platform::ModuleBuilder& module) {
  using LayoutPtr = std::shared_ptr<Layouts::Layout>;

  // Target also declares ISupportsInitialize. LayoutWithLock is an optional<bool>, so
  // configuration can leave it unset, which is a separate state from false.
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

  // The layout arrives as a shared_ptr and is moved into the setter, so the target shares
  // ownership with whatever built it.
  module.Class<TargetWithLayout>("Inkwell.Targets.TargetWithLayout")
      .Base<Target>()
      .Abstract()
      .Property(
          "Layout", [](const TargetWithLayout& target) { return target.Layout(); },
          [](TargetWithLayout& target, LayoutPtr layout) { target.SetLayout(std::move(layout)); });

  // Header and Footer follow the same shared_ptr pattern as Layout, and the class sits below
  // TargetWithLayout in the Base chain.
  module.Class<TargetWithLayoutHeaderAndFooter>("Inkwell.Targets.TargetWithLayoutHeaderAndFooter")
      .Base<TargetWithLayout>()
      .Abstract()
      .Property(
          "Header", [](const TargetWithLayoutHeaderAndFooter& target) { return target.Header(); },
          [](TargetWithLayoutHeaderAndFooter& target, LayoutPtr layout) { target.SetHeader(std::move(layout)); })
      .Property(
          "Footer", [](const TargetWithLayoutHeaderAndFooter& target) { return target.Footer(); },
          [](TargetWithLayoutHeaderAndFooter& target, LayoutPtr layout) { target.SetFooter(std::move(layout)); });

  // The configuration item attribute marks this class as an item that can appear in property
  // lists, not as a target. It is not Abstract, so configuration can create instances of it.
  module.Class<TargetPropertyWithContext>("Inkwell.Targets.TargetPropertyWithContext")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property(
          "Name", [](const TargetPropertyWithContext& item) { return item.Name(); },
          [](TargetPropertyWithContext& item, std::string name) { item.SetName(std::move(name)); })
      .Property(
          "Layout", [](const TargetPropertyWithContext& item) { return item.Layout(); },
          [](TargetPropertyWithContext& item, LayoutPtr layout) { item.SetLayout(std::move(layout)); })
      .Property(
          "PropertyType", [](const TargetPropertyWithContext& item) { return item.PropertyType(); },
          [](TargetPropertyWithContext& item, const Platform::TypeInfo* type) { item.SetPropertyType(type); })
      .Property(
          "DefaultValue", [](const TargetPropertyWithContext& item) { return item.DefaultValue(); },
          [](TargetPropertyWithContext& item, LayoutPtr layout) { item.SetDefaultValue(std::move(layout)); })
      .Property("IncludeEmptyValue", &TargetPropertyWithContext::IncludeEmptyValue,
                &TargetPropertyWithContext::SetIncludeEmptyValue);

  using ContextLayout = TargetWithContext::TargetWithContextLayout;
  // The '+' in the registry name joins the outer class to the nested type. The ThreadAgnostic
  // trait is attached as a string attribute. TargetLayout keeps the lambda form, and the nine
  // Include flags bind member pointers directly.
  module.Class<ContextLayout>("Inkwell.Targets.TargetWithContext+TargetWithContextLayout")
      .Base<Layouts::Layout>()
      .Attribute(std::string(Layouts::LayoutTraits::ThreadAgnostic))
      .Property(
          "TargetLayout", [](const ContextLayout& layout) { return layout.TargetLayout(); },
          [](ContextLayout& layout, LayoutPtr target) { layout.SetTargetLayout(std::move(target)); })
      .Property("IncludeEventProperties", &ContextLayout::IncludeEventProperties, &ContextLayout::SetIncludeEventProperties)
      .Property("IncludeCallSite", &ContextLayout::IncludeCallSite, &ContextLayout::SetIncludeCallSite)
      .Property("IncludeCallSiteStackTrace", &ContextLayout::IncludeCallSiteStackTrace,
                &ContextLayout::SetIncludeCallSiteStackTrace)
      .Property("IncludeScopeProperties", &ContextLayout::IncludeScopeProperties, &ContextLayout::SetIncludeScopeProperties)
      .Property("IncludeScopeNested", &ContextLayout::IncludeScopeNested, &ContextLayout::SetIncludeScopeNested)
      .Property("IncludeMdc", &ContextLayout::IncludeMdc, &ContextLayout::SetIncludeMdc)
      .Property("IncludeMdlc", &ContextLayout::IncludeMdlc, &ContextLayout::SetIncludeMdlc)
      .Property("IncludeNdc", &ContextLayout::IncludeNdc, &ContextLayout::SetIncludeNdc)
      .Property("IncludeNdlc", &ContextLayout::IncludeNdlc, &ContextLayout::SetIncludeNdlc);
}

}  // namespace Inkwell::Targets
