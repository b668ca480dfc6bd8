/*
 * Registers the base layout and layout-renderer classes with the type registry through chained
 * ModuleBuilder calls. Each Class call names a type, sets its base, and adds name attributes,
 * traits and the properties that configuration reads or sets. Layout and LayoutRenderer are
 * abstract roots under Object that implement ISupportsInitialize, and the concrete and wrapper
 * classes hang beneath them. Traits are attached as argument-less attributes whose names come from
 * LayoutTraits.
 */
#include "logging/layouts/LayoutRegistration.h"

#include <memory>
#include <string>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/layouts/FuncLayoutRenderer.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {

void DescribeLayoutBases(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;
  // The two trait names are converted to std::string once here and reused by every Attribute call
  // below.
  const std::string threadAgnostic(LayoutTraits::ThreadAgnostic);
  const std::string fixedOutput(LayoutTraits::AppDomainFixedOutput);

  // Both roots derive from Object, so a class that is not registered itself reads as the nearest
  // root (GetType), never as Object: the thread-agnostic scan then sees it, without the trait.
  module.Class<Layout>("Inkwell.Layouts.Layout")
      .Base<Platform::Object>()
      .Implements<Internal::ISupportsInitialize>()
      .Abstract();
  // Registered under the layout name "SimpleLayout", with Text, OriginalText and the renderer list
  // exposed read-only, so the registry can read them but never set them.
  module.Class<SimpleLayout>("Inkwell.Layouts.SimpleLayout")
      .Base<Layout>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("SimpleLayout")})
      .Attribute(threadAgnostic)
      .Attribute(fixedOutput)
      .ReadOnly("Text", [](const SimpleLayout& layout) { return layout.Text(); })
      .ReadOnly("OriginalText", [](const SimpleLayout& layout) { return layout.OriginalText(); })
      .ReadOnly("LayoutRenderers", &SimpleLayout::LayoutRenderers);

  module.Class<LayoutRenderer>("Inkwell.LayoutRenderers.LayoutRenderer")
      .Base<Platform::Object>()
      .Implements<Internal::ISupportsInitialize>()
      .Abstract();
  // The primary registered name is "literal", so ToString gives "Layout Renderer: ${literal}".
  // Text carries the default-parameter marker.
  module.Class<LiteralLayoutRenderer>("Inkwell.LayoutRenderers.LiteralLayoutRenderer")
      .Base<LayoutRenderer>()
      .Attribute(std::string(kRendererNameAttribute), {Platform::Value("literal")})
      .Attribute(threadAgnostic)
      .Attribute(fixedOutput)
      .Property("Text", &LiteralLayoutRenderer::Text, &LiteralLayoutRenderer::SetText, {Config::DefaultParameter()});
  // Only the thread-agnostic trait is added here. The fixed-output trait and a name attribute are
  // not repeated on this class.
  module.Class<LiteralWithRawValueLayoutRenderer>("Inkwell.LayoutRenderers.LiteralWithRawValueLayoutRenderer")
      .Base<LiteralLayoutRenderer>()
      .Attribute(threadAgnostic);
  // Made only by code that registers a renderer name with a function: described, never created.
  module.Class<FuncLayoutRenderer>("Inkwell.LayoutRenderers.FuncLayoutRenderer")
      .Base<LayoutRenderer>()
      .NoCreator()
      .ReadOnly("LayoutRendererName", [](const FuncLayoutRenderer& renderer) { return renderer.LayoutRendererName(); })
      .Property("Format", &FuncLayoutRenderer::Format, &FuncLayoutRenderer::SetFormat)
      .Property("Culture", &FuncLayoutRenderer::Culture, &FuncLayoutRenderer::SetCulture);
  // Same registration as FuncLayoutRenderer, also without a creator, plus the thread-agnostic
  // trait.
  module.Class<FuncThreadAgnosticLayoutRenderer>("Inkwell.LayoutRenderers.FuncThreadAgnosticLayoutRenderer")
      .Base<FuncLayoutRenderer>()
      .NoCreator()
      .Attribute(threadAgnostic);
  // Abstract, so never created directly. Inner is the default parameter, and it is the
  // layout-typed child that wrapping renderers share.
  module.Class<WrapperLayoutRendererBase>("Inkwell.LayoutRenderers.WrapperLayoutRendererBase")
      .Base<LayoutRenderer>()
      .Abstract()
      .Property("Inner", &WrapperLayoutRendererBase::Inner, &WrapperLayoutRendererBase::SetInner,
                {Config::DefaultParameter()});
}

}  // namespace Inkwell::Layouts
