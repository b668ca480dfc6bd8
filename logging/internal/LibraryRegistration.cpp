/*
 * Builds the library's module description and hands it to the process-wide type registry on the
 * first call to RegisterLibrary. One ModuleBuilder is given its name, version, namespace prefix,
 * default searching and location, and then every Describe function adds its classes to that same
 * builder. These include the local functions below and the ones for rules, layouts, conditions,
 * filters, targets and loggers. The builder is moved into the registry, and only after that are
 * the layout and condition conversions registered. std::call_once guards the whole sequence, and
 * the reference returned is to the module the registry keeps.
 */
#include "logging/internal/LibraryRegistration.h"

#include <mutex>
#include <string>

#include "logging/InkwellConfigurationException.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/LogLevelTypeConverter.h"
#include "logging/Logger.h"
#include "logging/conditions/ConditionMethods.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/RuleRegistration.h"
#include "logging/filters/FilterRegistration.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/layouts/ContextRendererRegistration.h"
#include "logging/layouts/LayoutParser.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/PropertyRendererRegistration.h"
#include "logging/layouts/StructuredLayoutRegistration.h"
#include "logging/targets/ConsoleTarget.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/LineEndingMode.h"
#include "logging/targets/SmallTargetRegistration.h"
#include "logging/targets/TargetRegistration.h"
#include "logging/targets/wrappers/GroupTargetRegistration.h"
#include "logging/targets/wrappers/WrapperRegistration.h"
#include "logging/time/AccurateLocalTimeSource.h"
#include "logging/time/AccurateUtcTimeSource.h"
#include "logging/time/CachedTimeSource.h"
#include "logging/time/FastLocalTimeSource.h"
#include "logging/time/FastUtcTimeSource.h"
#include "logging/time/TimeSource.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::Internal {

namespace {

// The version string passed to the module builder, which the module's full name then carries.
constexpr const char* kVersion = "1.0.0.0";
// Attribute name shared by the four concrete time sources. Its single argument is the source's
// short name, which the test reads back as "FastUTC".
constexpr const char* kTimeSourceAttribute = "Inkwell.Time.TimeSourceAttribute";

// Name is wrapped in std::string so the property's value type is a string whatever Name returns;
// LogLevelTypeConverter supplies the conversions.
void DescribeLevels(Platform::ModuleBuilder& module) {
  module.Class<LogLevel>("Inkwell.LogLevel")
      .Base<Platform::Object>()
      .ReadOnly("Name", [](const LogLevel& level) { return std::string(level.Name()); })
      .ReadOnly("Ordinal", &LogLevel::Ordinal)
      .Conversions(LogLevelTypeConverter::Conversions());
}

// The same pattern as the log levels: read-only text properties plus the mode's own conversions.
void DescribeLineEndings(Platform::ModuleBuilder& module) {
  using Targets::LineEndingMode;
  module.Class<LineEndingMode>("Inkwell.Targets.LineEndingMode")
      .Base<Platform::Object>()
      .ReadOnly("Name", [](const LineEndingMode& mode) { return std::string(mode.Name()); })
      .ReadOnly("NewLineText", [](const LineEndingMode& mode) { return std::string(mode.NewLineText()); })
      .Conversions(LineEndingMode::Conversions());
}

// The fast sources derive from CachedTimeSource and the accurate ones from TimeSource directly;
// IsAssignableTo follows these bases. CachedTimeSource carries no attribute, and the test shows it
// cannot be instantiated.
void DescribeTimeSources(Platform::ModuleBuilder& module) {
  module.Class<Time::TimeSource>("Inkwell.Time.TimeSource").Base<Platform::Object>();
  module.Class<Time::CachedTimeSource>("Inkwell.Time.CachedTimeSource").Base<Time::TimeSource>();
  module.Class<Time::AccurateLocalTimeSource>("Inkwell.Time.AccurateLocalTimeSource")
      .Base<Time::TimeSource>()
      .Attribute(kTimeSourceAttribute, {"AccurateLocal"});
  module.Class<Time::AccurateUtcTimeSource>("Inkwell.Time.AccurateUtcTimeSource")
      .Base<Time::TimeSource>()
      .Attribute(kTimeSourceAttribute, {"AccurateUTC"});
  module.Class<Time::FastLocalTimeSource>("Inkwell.Time.FastLocalTimeSource")
      .Base<Time::CachedTimeSource>()
      .Attribute(kTimeSourceAttribute, {"FastLocal"});
  module.Class<Time::FastUtcTimeSource>("Inkwell.Time.FastUtcTimeSource")
      .Base<Time::CachedTimeSource>()
      .Attribute(kTimeSourceAttribute, {"FastUTC"});
}

// With Platform::Exception as their base, a Value holding one of these exceptions reports its
// registered dotted name, as the test checks.
void DescribeExceptions(Platform::ModuleBuilder& module) {
  module.Class<InkwellConfigurationException>("Inkwell.InkwellConfigurationException").Base<Platform::Exception>();
  module.Class<InkwellRuntimeException>("Inkwell.InkwellRuntimeException").Base<Platform::Exception>();
  module.Class<Config::InkwellDependencyResolveException>("Inkwell.Config.InkwellDependencyResolveException")
      .Base<Platform::Exception>();
}

void DescribeEvents(Platform::ModuleBuilder& module) {
  module.Class<LogEventInfo>("Inkwell.LogEventInfo").Base<Platform::Object>();
}

void DescribeConfigurationItems(Platform::ModuleBuilder& module) {
  module.Interface<ISupportsInitialize>("Inkwell.Internal.ISupportsInitialize");
}

}  // namespace

const Platform::ModuleInfo& RegisterLibrary() {
  static std::once_flag once;
  static const Platform::ModuleInfo* registered = nullptr;
  // Concurrent first callers wait here until the build finishes. If any Describe call or Register
  // throws, the flag stays unset, so the next call starts again with a fresh builder.
  std::call_once(once, [] {
    Platform::ModuleBuilder module("Inkwell", kVersion);
    // The module's location is given as this function's own address.
    module.NamespacePrefix("Inkwell::").SearchedByDefault().LocationOf(&RegisterLibrary);
    DescribeLevels(module);
    DescribeTimeSources(module);
    DescribeLineEndings(module);
    DescribeExceptions(module);
    DescribeEvents(module);
    DescribeConfigurationItems(module);
    Config::DescribeRulesAndFilters(module);
    Layouts::DescribeLayoutBases(module);
    Layouts::DescribeTextWrappers(module);
    Layouts::DescribeExceptionRenderers(module);
    Layouts::DescribeDateAndMessageRenderers(module);
    Layouts::DescribeTypedAndCompoundLayouts(module);
    Layouts::DescribeStructuredLayouts(module);
    Layouts::DescribePropertyRenderersAndWrappers(module);
    Layouts::DescribeContextRenderers(module);
    Conditions::DescribeConditions(module);
    Filters::DescribeFilters(module);
    Targets::DescribeTargetBases(module);
    Targets::DescribeFileTarget(module);
    Targets::Wrappers::DescribeGroupTargets(module);
    Targets::DescribeSmallTargets(module);
    Targets::DescribeConsoleTargets(module);
    Targets::Wrappers::DescribeTargetWrappers(module);
    DescribeLoggers(module);
    // Register takes the builder by move, and registered is set only here, after every description
    // has been added.
    registered = &Platform::TypeRegistry::Instance().Register(std::move(module));
    // These run after the module is in the registry and inside the once-guard, so they run once
    // per successful registration.
    Layouts::RegisterLayoutConversions();
    Conditions::RegisterConditionConversions();
  });
  // Once call_once has returned normally, registered is non-null.
  return *registered;
}

}  // namespace Inkwell::Internal
