/*
 * Describes the exception and exception-data renderers to the module, after first describing the
 * ExceptionRenderingFormat enum. Both classes derive from LayoutRenderer, get a renderer-name
 * attribute and the ThreadAgnostic trait, and bind their options to getter and setter pairs. Only
 * exception-data also gets ThreadAgnosticImmutable.
 */
#include <string>
#include <vector>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/ExceptionLayoutRenderer.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {

void DescribeExceptionRenderers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;
  // The trait names are turned into std::string once and reused as attribute names for both
  // classes.
  const std::string threadAgnostic(LayoutTraits::ThreadAgnostic);
  const std::string threadAgnosticImmutable(LayoutTraits::ThreadAgnosticImmutable);

  module.Enum<ExceptionRenderingFormat>();
  // "exception" is the only name. Format is the default parameter. Formats and InnerFormats are
  // added with ReadOnly and a getter only, so no setter is bound for them.
  module.Class<ExceptionLayoutRenderer>("Inkwell.LayoutRenderers.ExceptionLayoutRenderer")
      .Base<LayoutRenderer>()
      .Attribute(std::string(kRendererNameAttribute), {Platform::Value("exception")})
      .Attribute(threadAgnostic)
      .Property("Format", &ExceptionLayoutRenderer::Format, &ExceptionLayoutRenderer::SetFormat,
                {Config::DefaultParameter()})
      .Property("InnerFormat", &ExceptionLayoutRenderer::InnerFormat, &ExceptionLayoutRenderer::SetInnerFormat)
      .Property("Separator", &ExceptionLayoutRenderer::Separator, &ExceptionLayoutRenderer::SetSeparator)
      .Property("ExceptionDataSeparator", &ExceptionLayoutRenderer::ExceptionDataSeparator,
                &ExceptionLayoutRenderer::SetExceptionDataSeparator)
      .Property("MaxInnerExceptionLevel", &ExceptionLayoutRenderer::MaxInnerExceptionLevel,
                &ExceptionLayoutRenderer::SetMaxInnerExceptionLevel)
      .Property("InnerExceptionSeparator", &ExceptionLayoutRenderer::InnerExceptionSeparator,
                &ExceptionLayoutRenderer::SetInnerExceptionSeparator)
      .Property("BaseException", &ExceptionLayoutRenderer::BaseException, &ExceptionLayoutRenderer::SetBaseException)
      .Property("FlattenException", &ExceptionLayoutRenderer::FlattenException,
                &ExceptionLayoutRenderer::SetFlattenException)
      .ReadOnly("Formats", &ExceptionLayoutRenderer::Formats)
      .ReadOnly("InnerFormats", &ExceptionLayoutRenderer::InnerFormats);
  // The class is registered under two names, "exceptiondata" and "exception-data". Item is its
  // default parameter.
  module.Class<ExceptionDataLayoutRenderer>("Inkwell.LayoutRenderers.ExceptionDataLayoutRenderer")
      .Base<LayoutRenderer>()
      .Attribute(std::string(kRendererNameAttribute),
                 {Platform::Value("exceptiondata"), Platform::Value("exception-data")})
      .Attribute(threadAgnostic)
      .Attribute(threadAgnosticImmutable)
      .Property("Item", &ExceptionDataLayoutRenderer::Item, &ExceptionDataLayoutRenderer::SetItem,
                {Config::DefaultParameter()})
      .Property("BaseException", &ExceptionDataLayoutRenderer::BaseException,
                &ExceptionDataLayoutRenderer::SetBaseException)
      .Property("Format", &ExceptionDataLayoutRenderer::Format, &ExceptionDataLayoutRenderer::SetFormat)
      .Property("Culture", &ExceptionDataLayoutRenderer::Culture, &ExceptionDataLayoutRenderer::SetCulture);
}

}  // namespace Inkwell::Layouts
