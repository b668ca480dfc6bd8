// Describes the date, time, counter, message, level and logger renderers to the type registry.
#include <string>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/CounterLayoutRenderers.h"
#include "logging/layouts/DateLayoutRenderers.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LevelLayoutRenderer.h"
#include "logging/layouts/LoggerNameLayoutRenderer.h"
#include "logging/layouts/MessageLayoutRenderer.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {

namespace {

// A renderer class deriving from LayoutRenderer with its registered names and the ThreadAgnostic trait.
template <typename C>
Platform::ClassBuilder<C> DescribeRenderer(Platform::ModuleBuilder& module, const char* className,
                                           std::vector<Platform::Value> names) {
  // The full name is the fixed prefix plus className, for example
  // "Inkwell.LayoutRenderers.DateLayoutRenderer"; the test compares GetType().FullName() against
  // this form.
  Platform::ClassBuilder<C> builder = module.Class<C>(std::string("Inkwell.LayoutRenderers.") + className);
  // Unlike the helper in the context registration file, this one takes no trait list: every class
  // gets ThreadAgnostic and nothing else. The test relies on this by checking that ThreadAgnostic
  // is found and AppDomainFixedOutput is not.
  builder.template Base<LayoutRenderers::LayoutRenderer>()
      .Attribute(std::string(LayoutRenderers::kRendererNameAttribute), std::move(names))
      .Attribute(std::string(LayoutTraits::ThreadAgnostic));
  return builder;
}

}  // namespace

// Describes the date, time, counter, id, message, level and logger renderers, each through the
// helper above.
void DescribeDateAndMessageRenderers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;

  // Format is the default parameter, which is how "${date:HH}" sets the format without naming the
  // option.
  DescribeRenderer<DateLayoutRenderer>(module, "DateLayoutRenderer", {"date"})
      .Property("Format", &DateLayoutRenderer::Format, &DateLayoutRenderer::SetFormat, {Config::DefaultParameter()})
      .Property("Culture", &DateLayoutRenderer::Culture, &DateLayoutRenderer::SetCulture)
      .Property("UniversalTime", &DateLayoutRenderer::UniversalTime, &DateLayoutRenderer::SetUniversalTime);
  DescribeRenderer<LongDateLayoutRenderer>(module, "LongDateLayoutRenderer", {"longdate"})
      .Property("UniversalTime", &LongDateLayoutRenderer::UniversalTime, &LongDateLayoutRenderer::SetUniversalTime);
  DescribeRenderer<ShortDateLayoutRenderer>(module, "ShortDateLayoutRenderer", {"shortdate"})
      .Property("UniversalTime", &ShortDateLayoutRenderer::UniversalTime, &ShortDateLayoutRenderer::SetUniversalTime);
  DescribeRenderer<TimeLayoutRenderer>(module, "TimeLayoutRenderer", {"time"})
      .Property("UniversalTime", &TimeLayoutRenderer::UniversalTime, &TimeLayoutRenderer::SetUniversalTime)
      .Property("Invariant", &TimeLayoutRenderer::Invariant, &TimeLayoutRenderer::SetInvariant)
      .Property("Culture", &TimeLayoutRenderer::Culture, &TimeLayoutRenderer::SetCulture);
  // ticks takes no options, so the returned builder is not used; sequenceid below is the same.
  DescribeRenderer<TicksLayoutRenderer>(module, "TicksLayoutRenderer", {"ticks"});
  DescribeRenderer<ProcessTimeLayoutRenderer>(module, "ProcessTimeLayoutRenderer", {"processtime"})
      .Property("Invariant", &ProcessTimeLayoutRenderer::Invariant, &ProcessTimeLayoutRenderer::SetInvariant)
      .Property("Culture", &ProcessTimeLayoutRenderer::Culture, &ProcessTimeLayoutRenderer::SetCulture);

  DescribeRenderer<CounterLayoutRenderer>(module, "CounterLayoutRenderer", {"counter"})
      .Property("Value", &CounterLayoutRenderer::Value, &CounterLayoutRenderer::SetValue)
      .Property("Increment", &CounterLayoutRenderer::Increment, &CounterLayoutRenderer::SetIncrement)
      .Property("Sequence", &CounterLayoutRenderer::Sequence, &CounterLayoutRenderer::SetSequence);
  DescribeRenderer<SequenceIdLayoutRenderer>(module, "SequenceIdLayoutRenderer", {"sequenceid"});
  DescribeRenderer<GuidLayoutRenderer>(module, "GuidLayoutRenderer", {"guid"})
      .Property("Format", &GuidLayoutRenderer::Format, &GuidLayoutRenderer::SetFormat)
      .Property("GeneratedFromLogEvent", &GuidLayoutRenderer::GeneratedFromLogEvent,
                &GuidLayoutRenderer::SetGeneratedFromLogEvent);

  DescribeRenderer<MessageLayoutRenderer>(module, "MessageLayoutRenderer", {"message"})
      .Property("WithException", &MessageLayoutRenderer::WithException, &MessageLayoutRenderer::SetWithException)
      .Property("ExceptionSeparator", &MessageLayoutRenderer::ExceptionSeparator,
                &MessageLayoutRenderer::SetExceptionSeparator)
      .Property("Raw", &MessageLayoutRenderer::Raw, &MessageLayoutRenderer::SetRaw);
  // The enum is described just before the level renderer that names it.
  module.Enum<LevelFormat>();
  // Registered under both "level" and "loglevel". The test makes this renderer from "LogLevel" and
  // expects ToString to show "${level}".
  DescribeRenderer<LevelLayoutRenderer>(module, "LevelLayoutRenderer", {"level", "loglevel"})
      .Property("Format", &LevelLayoutRenderer::Format, &LevelLayoutRenderer::SetFormat)
      .Property("Uppercase", &LevelLayoutRenderer::Uppercase, &LevelLayoutRenderer::SetUppercase);
  // Both names map to one class, and ToString shows "logger" for either of them.
  DescribeRenderer<LoggerNameLayoutRenderer>(module, "LoggerNameLayoutRenderer", {"logger", "loggername"})
      .Property("ShortName", &LoggerNameLayoutRenderer::ShortName, &LoggerNameLayoutRenderer::SetShortName)
      .Property("PrefixName", &LoggerNameLayoutRenderer::PrefixName, &LoggerNameLayoutRenderer::SetPrefixName);
}

}  // namespace Inkwell::Layouts
