/*
 * Registers the typed layouts, ValueTypeLayoutInfo and the two layouts built from other layouts.
 * DescribeTypedLayout is instantiated once per supported value type. ValueTypeLayoutInfo is
 * registered as a configuration item, not as a layout. CompoundLayout and
 * LayoutWithHeaderAndFooter follow the same pattern as SimpleLayout: a layout-name attribute plus
 * the thread-agnostic and fixed-output traits.
 */
#include <memory>
#include <string>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/CompoundLayout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LayoutWithHeaderAndFooter.h"
#include "logging/layouts/TypedLayoutRegistration.h"
#include "logging/layouts/ValueTypeLayoutInfo.h"
#include "platform/ModuleBuilder.h"
#include "platform/TimeSpan.h"

namespace Inkwell::Layouts {

void DescribeTypedAndCompoundLayouts(Platform::ModuleBuilder& module) {
  // Converted once and shared by the two composite layouts below.
  const std::string threadAgnostic(LayoutTraits::ThreadAgnostic);
  const std::string fixedOutput(LayoutTraits::AppDomainFixedOutput);

  // Each call registers the typed layout for one value type: bool, 32- and 64-bit integers,
  // double, TimeSpan and the untyped Platform::Value.
  DescribeTypedLayout<bool>(module);
  DescribeTypedLayout<int32_t>(module);
  DescribeTypedLayout<int64_t>(module);
  DescribeTypedLayout<double>(module);
  DescribeTypedLayout<Platform::TimeSpan>(module);
  DescribeTypedLayout<Platform::Value>(module);

  // Derives from Object rather than Layout and is marked as a configuration item, so it is
  // described by its properties alone, with no layout name or traits.
  module.Class<ValueTypeLayoutInfo>("Inkwell.Layouts.ValueTypeLayoutInfo")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property("Layout", &ValueTypeLayoutInfo::Layout, &ValueTypeLayoutInfo::SetLayout)
      .Property("ValueType", &ValueTypeLayoutInfo::ValueType, &ValueTypeLayoutInfo::SetValueType)
      .Property("DefaultValue", &ValueTypeLayoutInfo::DefaultValue, &ValueTypeLayoutInfo::SetDefaultValue)
      .Property("ForceDefaultValueNull", &ValueTypeLayoutInfo::ForceDefaultValueNull,
                &ValueTypeLayoutInfo::SetForceDefaultValueNull)
      .Property(
          "ValueParseFormat", [](const ValueTypeLayoutInfo& info) { return info.ValueParseFormat().value_or(""); },
          [](ValueTypeLayoutInfo& info, std::string format) {
            // The registered property is a plain string, so an empty string stands for "no parse
            // format". The getter maps nullopt to "" and this setter maps "" back to nullopt.
            // Setting "" therefore stores nullopt, and reading it back gives "".
            info.SetValueParseFormat(format.empty() ? std::nullopt : std::optional<std::string>(std::move(format)));
          })
      .Property("ValueParseCulture", &ValueTypeLayoutInfo::ValueParseCulture, &ValueTypeLayoutInfo::SetValueParseCulture);

  // Layouts is an array parameter whose elements are of type Layout, with the parameter string
  // "layout".
  module.Class<CompoundLayout>("Inkwell.Layouts.CompoundLayout")
      .Base<Layout>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("CompoundLayout")})
      .Attribute(threadAgnostic)
      .Attribute(fixedOutput)
      .Property("Layouts", &CompoundLayout::Layouts, &CompoundLayout::SetLayouts,
                {Config::ArrayParameter(Platform::TypeOf<Layout>(), "layout")});

  // Layout, Header and Footer are plain layout-typed properties with no default parameter, unlike
  // CompoundLayout's array.
  module.Class<LayoutWithHeaderAndFooter>("Inkwell.Layouts.LayoutWithHeaderAndFooter")
      .Base<Layout>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("LayoutWithHeaderAndFooter")})
      .Attribute(threadAgnostic)
      .Attribute(fixedOutput)
      .Property("Layout", &LayoutWithHeaderAndFooter::Layout, &LayoutWithHeaderAndFooter::SetLayout)
      .Property("Header", &LayoutWithHeaderAndFooter::Header, &LayoutWithHeaderAndFooter::SetHeader)
      .Property("Footer", &LayoutWithHeaderAndFooter::Footer, &LayoutWithHeaderAndFooter::SetFooter);
}

}  // namespace Inkwell::Layouts
