/*
 * Registers the property-lookup renderers and the conditional and value wrappers with a
 * Platform::ModuleBuilder type registry. Each class is registered under a qualified class name,
 * with its base class, a renderer-name attribute holding the names it answers to, any trait
 * attributes, and the configurable properties bound to getters and setters. DescribeWrapper and
 * DescribeRenderer do the part every class shares. They return the ClassBuilder so each call site
 * can chain its own attributes and properties onto it. The public entry registers the renderers
 * first and the wrappers second; the two groups share nothing but the module.
 */
#include "logging/layouts/PropertyRendererRegistration.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/conditions/ConditionExpression.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/ConditionalWrappers.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/PropertyRenderers.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {
namespace {

// Attribute type that is added to a wrapper once per ambient name, each time carrying that name as
// its single value.
constexpr std::string_view kAmbientPropertyAttribute = "Inkwell.LayoutRenderers.AmbientPropertyAttribute";

using LayoutPtr = std::shared_ptr<Layout>;

// Registers one wrapper under "Inkwell.LayoutRenderers.Wrappers." plus className, with
// WrapperLayoutRendererBase as its base. It gets one renderer-name attribute holding the single
// rendererName, then one ambient attribute per entry in ambientNames. For example, "cached" with
// three names ends up with three ambient attributes. Every wrapper receives ThreadAgnostic;
// AppDomainFixedOutput is added only when fixedOutput is true.
template <typename W>
Platform::ClassBuilder<W> DescribeWrapper(Platform::ModuleBuilder& module, std::string_view className,
                                          std::string_view rendererName,
                                          std::initializer_list<std::string_view> ambientNames,
                                          bool fixedOutput = false) {
  Platform::ClassBuilder<W> wrapper =
      module.Class<W>(std::string("Inkwell.LayoutRenderers.Wrappers.") + std::string(className));
  // The template keyword is required because wrapper has a type that depends on W, so Base is a
  // dependent member template.
  wrapper.template Base<LayoutRenderers::WrapperLayoutRendererBase>().Attribute(
      std::string(LayoutRenderers::kRendererNameAttribute), {Platform::Value(std::string(rendererName))});
  for (std::string_view ambient : ambientNames) {
    wrapper.Attribute(std::string(kAmbientPropertyAttribute), {Platform::Value(std::string(ambient))});
  }
  // In this file only norawvalue passes true here.
  if (fixedOutput) wrapper.Attribute(std::string(LayoutTraits::AppDomainFixedOutput));
  wrapper.Attribute(std::string(LayoutTraits::ThreadAgnostic));
  return wrapper;
}

void DescribeConditionalWrappers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers::Wrappers;
  using ConditionPtr = std::shared_ptr<Conditions::ConditionExpression>;
  // ClearCacheOption is registered with the module ahead of the wrapper classes.
  module.Enum<ClearCacheOption>();

  // CacheKey is bound through lambdas rather than member pointers. The setter takes the layout
  // pointer by value and moves it into SetCacheKey.
  DescribeWrapper<CachedLayoutRendererWrapper>(module, "CachedLayoutRendererWrapper", "cached",
                                               {"Cached", "ClearCache", "CachedSeconds"})
      .Property("Cached", &CachedLayoutRendererWrapper::Cached, &CachedLayoutRendererWrapper::SetCached)
      .Property("ClearCache", &CachedLayoutRendererWrapper::ClearCache, &CachedLayoutRendererWrapper::SetClearCache)
      .Property(
          "CacheKey", [](const CachedLayoutRendererWrapper& w) { return w.CacheKey(); },
          [](CachedLayoutRendererWrapper& w, LayoutPtr value) { w.SetCacheKey(std::move(value)); })
      .Property("CachedSeconds", &CachedLayoutRendererWrapper::CachedSeconds,
                &CachedLayoutRendererWrapper::SetCachedSeconds);
  // The When property takes a condition-expression pointer, while Else takes a layout pointer.
  // Only "When" is listed as ambient.
  DescribeWrapper<WhenLayoutRendererWrapper>(module, "WhenLayoutRendererWrapper", "when", {"When"})
      .Property(
          "When", [](const WhenLayoutRendererWrapper& w) { return w.When(); },
          [](WhenLayoutRendererWrapper& w, ConditionPtr value) { w.SetWhen(std::move(value)); })
      .Property(
          "Else", [](const WhenLayoutRendererWrapper& w) { return w.Else(); },
          [](WhenLayoutRendererWrapper& w, LayoutPtr value) { w.SetElse(std::move(value)); });
  DescribeWrapper<WhenEmptyLayoutRendererWrapper>(module, "WhenEmptyLayoutRendererWrapper", "whenEmpty",
                                                  {"WhenEmpty"})
      .Property(
          "WhenEmpty", [](const WhenEmptyLayoutRendererWrapper& w) { return w.WhenEmpty(); },
          [](WhenEmptyLayoutRendererWrapper& w, LayoutPtr value) { w.SetWhenEmpty(std::move(value)); });
  // onexception and onhasproperties list no ambient names, and each exposes only an Else layout.
  DescribeWrapper<OnExceptionLayoutRendererWrapper>(module, "OnExceptionLayoutRendererWrapper", "onexception", {})
      .Property(
          "Else", [](const OnExceptionLayoutRendererWrapper& w) { return w.Else(); },
          [](OnExceptionLayoutRendererWrapper& w, LayoutPtr value) { w.SetElse(std::move(value)); });
  DescribeWrapper<OnHasPropertiesLayoutRendererWrapper>(module, "OnHasPropertiesLayoutRendererWrapper",
                                                        "onhasproperties", {})
      .Property(
          "Else", [](const OnHasPropertiesLayoutRendererWrapper& w) { return w.Else(); },
          [](OnHasPropertiesLayoutRendererWrapper& w, LayoutPtr value) { w.SetElse(std::move(value)); });
  // The trailing true makes norawvalue the only wrapper here registered with the
  // AppDomainFixedOutput trait.
  DescribeWrapper<NoRawValueLayoutRendererWrapper>(module, "NoRawValueLayoutRendererWrapper", "norawvalue",
                                                   {"NoRawValue"}, true)
      .Property("NoRawValue", &NoRawValueLayoutRendererWrapper::NoRawValue,
                &NoRawValueLayoutRendererWrapper::SetNoRawValue);
  // One getter and setter pair backs both the Path and ObjectPath property names, so either option
  // name reads and writes the same path.
  auto path = [](const ObjectPathRendererWrapper& w) { return w.Path(); };
  auto setPath = [](ObjectPathRendererWrapper& w, std::string value) { w.SetPath(value); };
  // Registered under the renderer name "Object-Path", with "ObjectPath" as its ambient name.
  DescribeWrapper<ObjectPathRendererWrapper>(module, "ObjectPathRendererWrapper", "Object-Path", {"ObjectPath"})
      .Property("Path", path, setPath)
      .Property("ObjectPath", path, setPath)
      .Property("Format", &ObjectPathRendererWrapper::Format, &ObjectPathRendererWrapper::SetFormat)
      .Property("Culture", &ObjectPathRendererWrapper::Culture, &ObjectPathRendererWrapper::SetCulture);
}

// Registers one plain renderer under "Inkwell.LayoutRenderers." plus className, with
// LayoutRenderer as its base. All of its names go into a single renderer-name attribute as
// separate values, whereas a wrapper gets one name. No trait attributes are added here; each
// caller chains the ones it needs.
template <typename R>
Platform::ClassBuilder<R> DescribeRenderer(Platform::ModuleBuilder& module, std::string_view className,
                                           std::initializer_list<std::string_view> rendererNames) {
  // The names are first collected into a Value list because Attribute takes all of an attribute's
  // values as one list.
  std::vector<Platform::Value> names;
  for (std::string_view name : rendererNames) names.emplace_back(std::string(name));
  Platform::ClassBuilder<R> renderer = module.Class<R>(std::string("Inkwell.LayoutRenderers.") + std::string(className));
  renderer.template Base<LayoutRenderers::LayoutRenderer>().Attribute(std::string(LayoutRenderers::kRendererNameAttribute),
                                                                      std::move(names));
  return renderer;
}

void DescribePropertyRenderers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;
  // The trait names are converted to std::string once and then reused across the chained Attribute
  // calls below.
  const std::string threadAgnostic(LayoutTraits::ThreadAgnostic);
  const std::string threadAgnosticImmutable(LayoutTraits::ThreadAgnosticImmutable);

  // Three renderer names map to this one class. Item carries the DefaultParameter marker, and
  // ObjectPath goes through lambdas because its getter returns a copy and its setter takes a
  // string_view.
  DescribeRenderer<EventPropertiesLayoutRenderer>(module, "EventPropertiesLayoutRenderer",
                                                  {"event-properties", "event-property", "event-context"})
      .Attribute(threadAgnostic)
      .Attribute(threadAgnosticImmutable)
      .Property("Item", &EventPropertiesLayoutRenderer::Item, &EventPropertiesLayoutRenderer::SetItem,
                {Config::DefaultParameter()})
      .Property("IgnoreCase", &EventPropertiesLayoutRenderer::IgnoreCase, &EventPropertiesLayoutRenderer::SetIgnoreCase)
      .Property(
          "ObjectPath", [](const EventPropertiesLayoutRenderer& r) { return r.ObjectPath(); },
          [](EventPropertiesLayoutRenderer& r, std::string value) { r.SetObjectPath(value); })
      .Property("Format", &EventPropertiesLayoutRenderer::Format, &EventPropertiesLayoutRenderer::SetFormat)
      .Property("Culture", &EventPropertiesLayoutRenderer::Culture, &EventPropertiesLayoutRenderer::SetCulture);

  // Besides its read-write properties, this class has DisableThreadAgnostic registered read-only,
  // with a getter and no setter.
  DescribeRenderer<AllEventPropertiesLayoutRenderer>(module, "AllEventPropertiesLayoutRenderer",
                                                     {"all-event-properties"})
      .Attribute(threadAgnostic)
      .Attribute(threadAgnosticImmutable)
      .Property("Separator", &AllEventPropertiesLayoutRenderer::Separator,
                &AllEventPropertiesLayoutRenderer::SetSeparator)
      .Property("IncludeEmptyValues", &AllEventPropertiesLayoutRenderer::IncludeEmptyValues,
                &AllEventPropertiesLayoutRenderer::SetIncludeEmptyValues)
      .Property("IncludeScopeProperties", &AllEventPropertiesLayoutRenderer::IncludeScopeProperties,
                &AllEventPropertiesLayoutRenderer::SetIncludeScopeProperties)
      .Property("Exclude", &AllEventPropertiesLayoutRenderer::Exclude, &AllEventPropertiesLayoutRenderer::SetExclude)
      .Property("Format", &AllEventPropertiesLayoutRenderer::Format, &AllEventPropertiesLayoutRenderer::SetFormat)
      .Property("Culture", &AllEventPropertiesLayoutRenderer::Culture, &AllEventPropertiesLayoutRenderer::SetCulture)
      .ReadOnly("DisableThreadAgnostic", &AllEventPropertiesLayoutRenderer::DisableThreadAgnostic);

  // gdc gets ThreadAgnostic but, unlike the two event-property renderers, not
  // ThreadAgnosticImmutable.
  DescribeRenderer<GdcLayoutRenderer>(module, "GdcLayoutRenderer", {"gdc"})
      .Attribute(threadAgnostic)
      .Property("Item", &GdcLayoutRenderer::Item, &GdcLayoutRenderer::SetItem, {Config::DefaultParameter()})
      .Property("Format", &GdcLayoutRenderer::Format, &GdcLayoutRenderer::SetFormat)
      .Property("Culture", &GdcLayoutRenderer::Culture, &GdcLayoutRenderer::SetCulture);

  // install-context is registered without any trait attributes.
  DescribeRenderer<InstallContextLayoutRenderer>(module, "InstallContextLayoutRenderer", {"install-context"})
      .Property("Parameter", &InstallContextLayoutRenderer::Parameter, &InstallContextLayoutRenderer::SetParameter,
                {Config::DefaultParameter()});

  // db-null has no properties and only the ThreadAgnostic trait.
  DescribeRenderer<DbNullLayoutRenderer>(module, "DbNullLayoutRenderer", {"db-null"}).Attribute(threadAgnostic);
}

}  // namespace

// Registers the property renderers first, then the wrappers, into the same module.
void DescribePropertyRenderersAndWrappers(Platform::ModuleBuilder& module) {
  DescribePropertyRenderers(module);
  DescribeConditionalWrappers(module);
}

}  // namespace Inkwell::Layouts
