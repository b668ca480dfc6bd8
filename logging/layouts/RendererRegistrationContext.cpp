// Describes the call-site, environment, process, variable and scope renderers to the type registry.
#include <string>
#include <vector>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/CallSiteRenderers.h"
#include "logging/layouts/ContextRendererRegistration.h"
#include "logging/layouts/EnvironmentRenderers.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/ProcessRenderers.h"
#include "logging/layouts/ScopeRenderers.h"
#include "logging/layouts/VariableRenderer.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {

namespace {

// A renderer class deriving from LayoutRenderer with its registered names and its own traits.
template <typename C, typename Base = LayoutRenderers::LayoutRenderer>
Platform::ClassBuilder<C> DescribeRenderer(Platform::ModuleBuilder& module, const char* className,
                                           std::vector<Platform::Value> names,
                                           std::vector<std::string_view> traits) {
  // The full name is the fixed prefix plus className, so "CallSiteLayoutRenderer" is registered as
  // "Inkwell.LayoutRenderers.CallSiteLayoutRenderer". Callers must pass a className that matches
  // the C they instantiate; nothing here checks that the two agree.
  Platform::ClassBuilder<C> builder = module.Class<C>(std::string("Inkwell.LayoutRenderers.") + className);
  // Base defaults to LayoutRenderer, and the special-folder kinds below pass
  // SpecialFolderLayoutRenderer instead. The names vector becomes the single value list of the
  // renderer-name attribute, so one entry gives one name and several give aliases, for example
  // {"scopenested", "ndc", "ndlc"}.
  builder.template Base<Base>().Attribute(std::string(LayoutRenderers::kRendererNameAttribute), std::move(names));
  // Each trait is added as its own attribute with no values. An empty trait list adds nothing, so
  // the class then declares only the renderer-name attribute.
  for (const std::string_view trait : traits) builder.Attribute(std::string(trait));
  // The builder is returned by value so callers can either chain Property calls straight onto it
  // or keep it in a local, as the folder renderers do before FolderOptions.
  return builder;
}

// Describes the four call-site and stack-trace renderers. Each gets only the ThreadAgnostic trait
// through the shared agnostic list.
void DescribeCallSiteRenderers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;
  // Built once and passed by value to each DescribeRenderer call, which copies it into its
  // parameter.
  const std::vector<std::string_view> agnostic = {LayoutTraits::ThreadAgnostic};

  // Each Property call binds an option name to a getter and setter pair on the class. Options are
  // added to the builder in the order the calls are chained.
  DescribeRenderer<CallSiteLayoutRenderer>(module, "CallSiteLayoutRenderer", {"callsite"}, agnostic)
      .Property("ClassName", &CallSiteLayoutRenderer::ClassName, &CallSiteLayoutRenderer::SetClassName)
      .Property("IncludeNamespace", &CallSiteLayoutRenderer::IncludeNamespace,
                &CallSiteLayoutRenderer::SetIncludeNamespace)
      .Property("MethodName", &CallSiteLayoutRenderer::MethodName, &CallSiteLayoutRenderer::SetMethodName)
      .Property("CleanNamesOfAnonymousDelegates", &CallSiteLayoutRenderer::CleanNamesOfAnonymousDelegates,
                &CallSiteLayoutRenderer::SetCleanNamesOfAnonymousDelegates)
      .Property("CleanNamesOfAsyncContinuations", &CallSiteLayoutRenderer::CleanNamesOfAsyncContinuations,
                &CallSiteLayoutRenderer::SetCleanNamesOfAsyncContinuations)
      .Property("SkipFrames", &CallSiteLayoutRenderer::SkipFrames, &CallSiteLayoutRenderer::SetSkipFrames)
      .Property("FileName", &CallSiteLayoutRenderer::FileName, &CallSiteLayoutRenderer::SetFileName)
      .Property("IncludeSourcePath", &CallSiteLayoutRenderer::IncludeSourcePath,
                &CallSiteLayoutRenderer::SetIncludeSourcePath)
      .Property("CaptureStackTrace", &CallSiteLayoutRenderer::CaptureStackTrace,
                &CallSiteLayoutRenderer::SetCaptureStackTrace);
  // Takes only the IncludeSourcePath, SkipFrames and CaptureStackTrace options from the fuller
  // callsite option set.
  DescribeRenderer<CallSiteFileNameLayoutRenderer>(module, "CallSiteFileNameLayoutRenderer", {"callsite-filename"},
                                                   agnostic)
      .Property("IncludeSourcePath", &CallSiteFileNameLayoutRenderer::IncludeSourcePath,
                &CallSiteFileNameLayoutRenderer::SetIncludeSourcePath)
      .Property("SkipFrames", &CallSiteFileNameLayoutRenderer::SkipFrames,
                &CallSiteFileNameLayoutRenderer::SetSkipFrames)
      .Property("CaptureStackTrace", &CallSiteFileNameLayoutRenderer::CaptureStackTrace,
                &CallSiteFileNameLayoutRenderer::SetCaptureStackTrace);
  DescribeRenderer<CallSiteLineNumberLayoutRenderer>(module, "CallSiteLineNumberLayoutRenderer",
                                                     {"callsite-linenumber"}, agnostic)
      .Property("SkipFrames", &CallSiteLineNumberLayoutRenderer::SkipFrames,
                &CallSiteLineNumberLayoutRenderer::SetSkipFrames)
      .Property("CaptureStackTrace", &CallSiteLineNumberLayoutRenderer::CaptureStackTrace,
                &CallSiteLineNumberLayoutRenderer::SetCaptureStackTrace);
  // The enum is described to the module right before the renderer that names it.
  // ProcessInfoProperty, GarbageCollectorProperty and AssemblyVersionType below follow the same
  // pattern.
  module.Enum<StackTraceFormat>();
  DescribeRenderer<StackTraceLayoutRenderer>(module, "StackTraceLayoutRenderer", {"stacktrace"}, agnostic)
      .Property("Format", &StackTraceLayoutRenderer::Format, &StackTraceLayoutRenderer::SetFormat)
      .Property("TopFrames", &StackTraceLayoutRenderer::TopFrames, &StackTraceLayoutRenderer::SetTopFrames)
      .Property("SkipFrames", &StackTraceLayoutRenderer::SkipFrames, &StackTraceLayoutRenderer::SetSkipFrames)
      .Property("Separator", &StackTraceLayoutRenderer::Separator, &StackTraceLayoutRenderer::SetSeparator)
      .Property("CaptureStackTrace", &StackTraceLayoutRenderer::CaptureStackTrace,
                &StackTraceLayoutRenderer::SetCaptureStackTrace)
      .Property("Reverse", &StackTraceLayoutRenderer::Reverse, &StackTraceLayoutRenderer::SetReverse);
}

// The File and Dir options of the folder renderers.
template <typename C>
Platform::ClassBuilder<C>& FolderOptions(Platform::ClassBuilder<C>& builder) {
  using LayoutRenderers::FolderLayoutRenderer;
  // The getter and setter are FolderLayoutRenderer's own members whatever C is, so every class
  // passed in shares one File and Dir binding. The builder is returned by reference so a caller
  // could keep chaining on it.
  return builder.Property("File", &FolderLayoutRenderer::File, &FolderLayoutRenderer::SetFile)
      .Property("Dir", &FolderLayoutRenderer::Dir, &FolderLayoutRenderer::SetDir);
}

// Two trait sets are used here: fixed, which holds AppDomainFixedOutput and ThreadAgnostic, and
// agnostic, which holds ThreadAgnostic alone.
void DescribeEnvironmentRenderers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;
  const std::vector<std::string_view> fixed = {LayoutTraits::AppDomainFixedOutput, LayoutTraits::ThreadAgnostic};
  const std::vector<std::string_view> agnostic = {LayoutTraits::ThreadAgnostic};

  // Kept in a named local because FolderOptions takes a non-const reference, and such a reference
  // cannot bind to the temporary that DescribeRenderer returns.
  auto baseDir = DescribeRenderer<BaseDirLayoutRenderer>(module, "BaseDirLayoutRenderer", {"basedir"}, fixed);
  baseDir.Property("ProcessDir", &BaseDirLayoutRenderer::ProcessDir, &BaseDirLayoutRenderer::SetProcessDir)
      .Property("FixTempDir", &BaseDirLayoutRenderer::FixTempDir, &BaseDirLayoutRenderer::SetFixTempDir);
  // File and Dir are added after this class's own ProcessDir and FixTempDir options.
  FolderOptions(baseDir);
  auto processDir = DescribeRenderer<ProcessDirLayoutRenderer>(module, "ProcessDirLayoutRenderer", {"processdir"}, fixed);
  FolderOptions(processDir);
  auto inkwellDir = DescribeRenderer<InkwellDirLayoutRenderer>(module, "InkwellDirLayoutRenderer", {"inkwelldir"}, fixed);
  FolderOptions(inkwellDir);
  auto tempDir = DescribeRenderer<TempDirLayoutRenderer>(module, "TempDirLayoutRenderer", {"tempdir"}, fixed);
  FolderOptions(tempDir);
  // currentdir is the one folder renderer that gets only ThreadAgnostic; basedir, processdir,
  // inkwelldir, tempdir and specialfolder all get the fixed set.
  auto currentDir =
      DescribeRenderer<CurrentDirLayoutRenderer>(module, "CurrentDirLayoutRenderer", {"currentdir"}, agnostic);
  FolderOptions(currentDir);
  auto specialFolder =
      DescribeRenderer<SpecialFolderLayoutRenderer>(module, "SpecialFolderLayoutRenderer", {"specialfolder"}, fixed);
  // The trailing {Config::DefaultParameter()} marks Folder as the default parameter, meaning the
  // option that is set by a value given without an option name. The test for the date renderers
  // checks the same marking on Format by looking up an empty option name.
  specialFolder.Property("Folder", &SpecialFolderLayoutRenderer::Folder, &SpecialFolderLayoutRenderer::SetFolder,
                         {Config::DefaultParameter()});
  FolderOptions(specialFolder);
  // The fixed-folder kinds inherit ThreadAgnostic and declare no trait of their own, so they are
  // rendered for every event.
  DescribeRenderer<SpecialFolderApplicationDataLayoutRenderer, SpecialFolderLayoutRenderer>(
      module, "SpecialFolderApplicationDataLayoutRenderer", {"userApplicationDataDir"}, {});
  DescribeRenderer<SpecialFolderCommonApplicationDataLayoutRenderer, SpecialFolderLayoutRenderer>(
      module, "SpecialFolderCommonApplicationDataLayoutRenderer", {"commonApplicationDataDir"}, {});
  DescribeRenderer<SpecialFolderLocalApplicationDataLayoutRenderer, SpecialFolderLayoutRenderer>(
      module, "SpecialFolderLocalApplicationDataLayoutRenderer", {"userLocalApplicationDataDir"}, {});
  // dir-separator and newline take no options of their own and carry the fixed set.
  DescribeRenderer<DirectorySeparatorLayoutRenderer>(module, "DirectorySeparatorLayoutRenderer", {"dir-separator"},
                                                     fixed);
  DescribeRenderer<NewLineLayoutRenderer>(module, "NewLineLayoutRenderer", {"newline"}, fixed);

  // Variable is this renderer's default parameter, and Default is a separate named option.
  DescribeRenderer<EnvironmentLayoutRenderer>(module, "EnvironmentLayoutRenderer", {"environment"}, agnostic)
      .Property("Variable", &EnvironmentLayoutRenderer::Variable, &EnvironmentLayoutRenderer::SetVariable,
                {Config::DefaultParameter()})
      .Property("Default", &EnvironmentLayoutRenderer::Default, &EnvironmentLayoutRenderer::SetDefault);
  // environment-user, identity, threadid and threadname pass an empty trait list, so they carry
  // neither AppDomainFixedOutput nor ThreadAgnostic.
  DescribeRenderer<EnvironmentUserLayoutRenderer>(module, "EnvironmentUserLayoutRenderer", {"environment-user"}, {})
      .Property("UserName", &EnvironmentUserLayoutRenderer::UserName, &EnvironmentUserLayoutRenderer::SetUserName)
      .Property("Domain", &EnvironmentUserLayoutRenderer::Domain, &EnvironmentUserLayoutRenderer::SetDomain)
      .Property("DefaultUser", &EnvironmentUserLayoutRenderer::DefaultUser,
                &EnvironmentUserLayoutRenderer::SetDefaultUser)
      .Property("DefaultDomain", &EnvironmentUserLayoutRenderer::DefaultDomain,
                &EnvironmentUserLayoutRenderer::SetDefaultDomain);
  // hostname and machinename take no options and carry the fixed set.
  DescribeRenderer<HostNameLayoutRenderer>(module, "HostNameLayoutRenderer", {"hostname"}, fixed);
  DescribeRenderer<MachineNameLayoutRenderer>(module, "MachineNameLayoutRenderer", {"machinename"}, fixed);
  DescribeRenderer<IdentityLayoutRenderer>(module, "IdentityLayoutRenderer", {"identity"}, {})
      .Property("Separator", &IdentityLayoutRenderer::Separator, &IdentityLayoutRenderer::SetSeparator)
      .Property("Name", &IdentityLayoutRenderer::Name, &IdentityLayoutRenderer::SetName)
      .Property("AuthType", &IdentityLayoutRenderer::AuthType, &IdentityLayoutRenderer::SetAuthType)
      .Property("IsAuthenticated", &IdentityLayoutRenderer::IsAuthenticated, &IdentityLayoutRenderer::SetIsAuthenticated);
  DescribeRenderer<ThreadIdLayoutRenderer>(module, "ThreadIdLayoutRenderer", {"threadid"}, {});
  DescribeRenderer<ThreadNameLayoutRenderer>(module, "ThreadNameLayoutRenderer", {"threadname"}, {});
}

// Describes the process, garbage-collector, app-domain and assembly-version renderers.
void DescribeProcessRenderers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;
  // This is a local copy of the same fixed set that the environment group builds.
  const std::vector<std::string_view> fixed = {LayoutTraits::AppDomainFixedOutput, LayoutTraits::ThreadAgnostic};

  // processid and processname carry the fixed set.
  DescribeRenderer<ProcessIdLayoutRenderer>(module, "ProcessIdLayoutRenderer", {"processid"}, fixed);
  DescribeRenderer<ProcessNameLayoutRenderer>(module, "ProcessNameLayoutRenderer", {"processname"}, fixed)
      .Property("FullName", &ProcessNameLayoutRenderer::FullName, &ProcessNameLayoutRenderer::SetFullName);
  module.Enum<ProcessInfoProperty>();
  // processinfo and gc pass no traits; Property is processinfo's default parameter.
  DescribeRenderer<ProcessInfoLayoutRenderer>(module, "ProcessInfoLayoutRenderer", {"processinfo"}, {})
      .Property("Property", &ProcessInfoLayoutRenderer::Property, &ProcessInfoLayoutRenderer::SetProperty,
                {Config::DefaultParameter()})
      .Property("Format", &ProcessInfoLayoutRenderer::Format, &ProcessInfoLayoutRenderer::SetFormat)
      .Property("Culture", &ProcessInfoLayoutRenderer::Culture, &ProcessInfoLayoutRenderer::SetCulture);
  module.Enum<GarbageCollectorProperty>();
  DescribeRenderer<GarbageCollectorInfoLayoutRenderer>(module, "GarbageCollectorInfoLayoutRenderer", {"gc"}, {})
      .Property("Property", &GarbageCollectorInfoLayoutRenderer::Property,
                &GarbageCollectorInfoLayoutRenderer::SetProperty);
  // appdomain spells out the same two traits inline rather than using fixed, which gives the same
  // result.
  DescribeRenderer<AppDomainLayoutRenderer>(module, "AppDomainLayoutRenderer", {"appdomain"},
                                            {LayoutTraits::AppDomainFixedOutput, LayoutTraits::ThreadAgnostic})
      .Property("Format", &AppDomainLayoutRenderer::Format, &AppDomainLayoutRenderer::SetFormat,
                {Config::DefaultParameter()});
  module.Enum<AssemblyVersionType>();
  // assembly-version carries only ThreadAgnostic and has Name as its default parameter.
  DescribeRenderer<AssemblyVersionLayoutRenderer>(module, "AssemblyVersionLayoutRenderer", {"assembly-version"},
                                                  {LayoutTraits::ThreadAgnostic})
      .Property("Name", &AssemblyVersionLayoutRenderer::Name, &AssemblyVersionLayoutRenderer::SetName,
                {Config::DefaultParameter()})
      .Property("Type", &AssemblyVersionLayoutRenderer::Type, &AssemblyVersionLayoutRenderer::SetType)
      .Property("Default", &AssemblyVersionLayoutRenderer::Default, &AssemblyVersionLayoutRenderer::SetDefault)
      .Property("Format", &AssemblyVersionLayoutRenderer::Format, &AssemblyVersionLayoutRenderer::SetFormat);
}

// None of the variable or scope renderers here declare a trait.
void DescribeVariableAndScopeRenderers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers;

  DescribeRenderer<VariableLayoutRenderer>(module, "VariableLayoutRenderer", {"var"}, {})
      .Property("Name", &VariableLayoutRenderer::Name, &VariableLayoutRenderer::SetName, {Config::DefaultParameter()})
      .Property("Default", &VariableLayoutRenderer::Default, &VariableLayoutRenderer::SetDefault);

  using Nested = ScopeContextNestedStatesLayoutRenderer;
  // Three names are registered for one class. In the date renderers' test, ToString shows the
  // first name in such a list even when the renderer is made from an alias.
  DescribeRenderer<Nested>(module, "ScopeContextNestedStatesLayoutRenderer", {"scopenested", "ndc", "ndlc"}, {})
      .Property("TopFrames", &Nested::TopFrames, &Nested::SetTopFrames)
      .Property("BottomFrames", &Nested::BottomFrames, &Nested::SetBottomFrames)
      .Property("Separator", &Nested::Separator, &Nested::SetSeparator)
      .Property("Format", &Nested::Format, &Nested::SetFormat)
      .Property("Culture", &Nested::Culture, &Nested::SetCulture);
  using Property = ScopeContextPropertyLayoutRenderer;
  // Item is the default parameter, so a value given without an option name selects the property.
  DescribeRenderer<Property>(module, "ScopeContextPropertyLayoutRenderer", {"scopeproperty", "mdc", "mdlc"}, {})
      .Property("Item", &Property::Item, &Property::SetItem, {Config::DefaultParameter()})
      .Property("Format", &Property::Format, &Property::SetFormat)
      .Property("Culture", &Property::Culture, &Property::SetCulture);
  using Indent = ScopeContextIndentLayoutRenderer;
  DescribeRenderer<Indent>(module, "ScopeContextIndentLayoutRenderer", {"scopeindent"}, {})
      .Property("Indent", &Indent::Indent, &Indent::SetIndent, {Config::DefaultParameter()});
  using Timing = ScopeContextTimingLayoutRenderer;
  // ScopeBeginTime is bound to the same StartTime getter and setter, so both option names read and
  // write one value.
  DescribeRenderer<Timing>(module, "ScopeContextTimingLayoutRenderer", {"scopetiming", "ndlctiming"}, {})
      .Property("CurrentScope", &Timing::CurrentScope, &Timing::SetCurrentScope)
      .Property("StartTime", &Timing::StartTime, &Timing::SetStartTime)
      .Property("ScopeBeginTime", &Timing::StartTime, &Timing::SetStartTime)
      .Property("Format", &Timing::Format, &Timing::SetFormat)
      .Property("Culture", &Timing::Culture, &Timing::SetCulture);
}

}  // namespace

// This is the only function outside the anonymous namespace. It describes the call-site,
// environment, process, and variable and scope groups, in that order.
void DescribeContextRenderers(Platform::ModuleBuilder& module) {
  DescribeCallSiteRenderers(module);
  DescribeEnvironmentRenderers(module);
  DescribeProcessRenderers(module);
  DescribeVariableAndScopeRenderers(module);
}

}  // namespace Inkwell::Layouts
