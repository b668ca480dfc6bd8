/*
 * Holds the built-in configuration items as static tables of rows and registers them into a
 * ConfigurationItemFactory. Small constexpr helpers build each row with a step (description only,
 * nested item, alias or named type) and a kind that picks the sub-factory. Register walks item
 * rows: named-type rows are registered by type-name string without a lookup. Every other row is
 * resolved through the TypeRegistry after RegisterLibrary, skipped if its class is not found, and
 * then handled by its step. Condition-method rows are resolved to static method descriptors and
 * wrapped in lambdas that fill trailing defaults, while CheckAliasRows and CheckArrayParameters
 * return problem strings instead of throwing.
 */
#include "logging/config/BuiltInItemTables.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/Factory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/MethodFactory.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Exception.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace Inkwell::Config {

namespace {

using Platform::Value;

// Row that only registers the class's property descriptions. It carries no alias and uses the
// Registry kind, so KindFactory is never asked for it.
constexpr ItemRow Described(std::string_view className) {
  return {ItemStep::DescriptionOnly, ItemKind::Registry, {}, className};
}
// Row that registers the class itself with the factory, with no alias, so it can appear as a
// nested element of another item.
constexpr ItemRow Nested(std::string_view className) { return {ItemStep::NestedItem, ItemKind::Registry, {}, className}; }
// Row registered under an alias in its kind's factory. Its class is looked up in the TypeRegistry
// when Register runs, and the row is skipped until that lookup succeeds.
constexpr ItemRow Alias(ItemKind kind, std::string_view alias, std::string_view className) {
  return {ItemStep::Alias, kind, alias, className};
}
// Row registered by type-name string alone, with no TypeRegistry lookup. The tables below give the
// name as "class, module".
constexpr ItemRow Named(ItemKind kind, std::string_view alias, std::string_view typeName) {
  return {ItemStep::NamedType, kind, alias, typeName};
}

// Alias row of the Target kind.
constexpr ItemRow Target(std::string_view alias, std::string_view className) {
  return Alias(ItemKind::Target, alias, className);
}
// Named-type row of the Target kind, for classes that are only known by name here.
constexpr ItemRow AbsentTarget(std::string_view alias, std::string_view typeName) {
  return Named(ItemKind::Target, alias, typeName);
}

// Resolvable targets and their nested helper types. With the existence check on, the first
// registration of an alias wins, so the order of these rows only matters against items registered
// earlier.
const auto kTargets = std::to_array<ItemRow>({
    Described("Inkwell.Targets.TargetWithContext+TargetWithContextLayout"),
    Target("ColoredConsole", "Inkwell.Targets.ColoredConsoleTarget"),
    Nested("Inkwell.Targets.ConsoleRowHighlightingRule"),
    Target("Console", "Inkwell.Targets.ConsoleTarget"),
    Nested("Inkwell.Targets.ConsoleWordHighlightingRule"),
    Target("Debugger", "Inkwell.Targets.DebuggerTarget"),
    Target("DebugSystem", "Inkwell.Targets.DebugSystemTarget"),
    Target("Debug", "Inkwell.Targets.DebugTarget"),
    Target("File", "Inkwell.Targets.FileTarget"),
    Target("Memory", "Inkwell.Targets.MemoryTarget"),
    Nested("Inkwell.Targets.MethodCallParameter"),
    Target("MethodCall", "Inkwell.Targets.MethodCallTarget"),
    Target("Null", "Inkwell.Targets.NullTarget"),
    Nested("Inkwell.Targets.TargetPropertyWithContext"),
    Target("AsyncWrapper", "Inkwell.Targets.Wrappers.AsyncTargetWrapper"),
    Target("AutoFlushWrapper", "Inkwell.Targets.Wrappers.AutoFlushTargetWrapper"),
    Target("BufferingWrapper", "Inkwell.Targets.Wrappers.BufferingTargetWrapper"),
    Target("FallbackGroup", "Inkwell.Targets.Wrappers.FallbackGroupTarget"),
    Nested("Inkwell.Targets.Wrappers.FilteringRule"),
    Target("FilteringWrapper", "Inkwell.Targets.Wrappers.FilteringTargetWrapper"),
    Target("GroupByWrapper", "Inkwell.Targets.Wrappers.GroupByTargetWrapper"),
    Target("LimitingWrapper", "Inkwell.Targets.Wrappers.LimitingTargetWrapper"),
    Target("PostFilteringWrapper", "Inkwell.Targets.Wrappers.PostFilteringTargetWrapper"),
    Target("RandomizeGroup", "Inkwell.Targets.Wrappers.RandomizeGroupTarget"),
    Target("RepeatingWrapper", "Inkwell.Targets.Wrappers.RepeatingTargetWrapper"),
    Target("RetryingWrapper", "Inkwell.Targets.Wrappers.RetryingTargetWrapper"),
    Target("RoundRobinGroup", "Inkwell.Targets.Wrappers.RoundRobinGroupTarget"),
    Target("SplitGroup", "Inkwell.Targets.Wrappers.SplitGroupTarget"),
});

// Several aliases here map to one type name (for example "mail", "email" and "smtp"). Each alias
// is checked and registered on its own, so every one of them ends up pointing at the same name.
const auto kAbsentTargets = std::to_array<ItemRow>({
    AbsentTarget("diagnosticlistener", "Inkwell.Targets.DiagnosticListenerTarget, Inkwell.DiagnosticSource"),
    AbsentTarget("database", "Inkwell.Targets.DatabaseTarget, Inkwell.Database"),
    AbsentTarget("atomfile", "Inkwell.Targets.AtomicFileTarget, Inkwell.Targets.AtomicFile"),
    AbsentTarget("atomicfile", "Inkwell.Targets.AtomicFileTarget, Inkwell.Targets.AtomicFile"),
    AbsentTarget("eventlog", "Inkwell.Targets.EventLogTarget, Inkwell.WindowsEventLog"),
    AbsentTarget("gzipfile", "Inkwell.Targets.GZipFileTarget, Inkwell.Targets.GZipFile"),
    AbsentTarget("impersonatingwrapper", "Inkwell.Targets.Wrappers.ImpersonatingTargetWrapper, Inkwell.WindowsIdentity"),
    AbsentTarget("logreceiverservice", "Inkwell.Targets.LogReceiverWebServiceTarget, Inkwell.Wcf"),
    AbsentTarget("outputdebugstring", "Inkwell.Targets.OutputDebugStringTarget, Inkwell.OutputDebugString"),
    AbsentTarget("network", "Inkwell.Targets.NetworkTarget, Inkwell.Targets.Network"),
    AbsentTarget("log4jxml", "Inkwell.Targets.Log4JXmlTarget, Inkwell.Targets.Network"),
    AbsentTarget("chainsaw", "Inkwell.Targets.Log4JXmlTarget, Inkwell.Targets.Network"),
    AbsentTarget("inkwellviewer", "Inkwell.Targets.Log4JXmlTarget, Inkwell.Targets.Network"),
    AbsentTarget("syslog", "Inkwell.Targets.SyslogTarget, Inkwell.Targets.Network"),
    AbsentTarget("gelf", "Inkwell.Targets.GelfTarget, Inkwell.Targets.Network"),
    AbsentTarget("mail", "Inkwell.Targets.MailTarget, Inkwell.Targets.Mail"),
    AbsentTarget("email", "Inkwell.Targets.MailTarget, Inkwell.Targets.Mail"),
    AbsentTarget("smtp", "Inkwell.Targets.MailTarget, Inkwell.Targets.Mail"),
    AbsentTarget("mailclient", "Inkwell.MailClient.MailTarget, Inkwell.MailClient"),
    AbsentTarget("performancecounter", "Inkwell.Targets.PerformanceCounterTarget, Inkwell.PerformanceCounter"),
    AbsentTarget("richtextbox", "Inkwell.Windows.Forms.RichTextBoxTarget, Inkwell.Windows.Forms"),
    AbsentTarget("messagebox", "Inkwell.Windows.Forms.MessageBoxTarget, Inkwell.Windows.Forms"),
    AbsentTarget("formcontrol", "Inkwell.Windows.Forms.FormControlTarget, Inkwell.Windows.Forms"),
    AbsentTarget("toolstripitem", "Inkwell.Windows.Forms.ToolStripItemTarget, Inkwell.Windows.Forms"),
    AbsentTarget("trace", "Inkwell.Targets.TraceTarget, Inkwell.Targets.Trace"),
    AbsentTarget("tracesystem", "Inkwell.Targets.TraceTarget, Inkwell.Targets.Trace"),
    AbsentTarget("webservice", "Inkwell.Targets.WebServiceTarget, Inkwell.Targets.WebService"),
});

// Alias row of the Layout kind.
constexpr ItemRow Layout(std::string_view alias, std::string_view className) {
  return Alias(ItemKind::Layout, alias, className);
}

// Resolvable layouts plus the nested column and attribute types they hold.
const auto kLayouts = std::to_array<ItemRow>({
    Described("Inkwell.Layouts.CsvLayout+CsvHeaderLayout"),
    Layout("CompoundLayout", "Inkwell.Layouts.CompoundLayout"),
    Nested("Inkwell.Layouts.CsvColumn"),
    Layout("CsvLayout", "Inkwell.Layouts.CsvLayout"),
    Layout("JsonArrayLayout", "Inkwell.Layouts.JsonArrayLayout"),
    Nested("Inkwell.Layouts.JsonAttribute"),
    Layout("JsonLayout", "Inkwell.Layouts.JsonLayout"),
    Layout("LayoutWithHeaderAndFooter", "Inkwell.Layouts.LayoutWithHeaderAndFooter"),
    Layout("SimpleLayout", "Inkwell.Layouts.SimpleLayout"),
    Nested("Inkwell.Layouts.ValueTypeLayoutInfo"),
    Nested("Inkwell.Layouts.XmlAttribute"),
    Layout("XmlLayout", "Inkwell.Layouts.XmlLayout"),
});

// Layouts registered only by type name, like the absent targets.
const auto kAbsentLayouts = std::to_array<ItemRow>({
    Named(ItemKind::Layout, "microsoftconsolejsonlayout",
          "Inkwell.Extensions.Logging.MicrosoftConsoleJsonLayout, Inkwell.Extensions.Logging"),
    Named(ItemKind::Layout, "sysloglayout", "Inkwell.Targets.SyslogLayout, Inkwell.Targets.Network"),
    Named(ItemKind::Layout, "log4jxmllayout", "Inkwell.Targets.Log4JXmlEventLayout, Inkwell.Targets.Network"),
    Named(ItemKind::Layout, "log4jxmleventlayout", "Inkwell.Targets.Log4JXmlEventLayout, Inkwell.Targets.Network"),
    Named(ItemKind::Layout, "gelflayout", "Inkwell.Targets.GelfLayout, Inkwell.Targets.Network"),
});

// Alias row of the LayoutRenderer kind, named by what appears inside a layout's braces.
constexpr ItemRow Renderer(std::string_view alias, std::string_view className) {
  return Alias(ItemKind::LayoutRenderer, alias, className);
}
// Alias row of the AmbientRenderer kind; the first argument is the option name that selects the
// wrapper class.
constexpr ItemRow Ambient(std::string_view option, std::string_view className) {
  return Alias(ItemKind::AmbientRenderer, option, className);
}

// Prefix helpers for the renderer table, undefined right after it so they do not leak into the
// rest of the file.
#define INKWELL_RENDERER(name) "Inkwell.LayoutRenderers." name
#define INKWELL_WRAPPER(name) "Inkwell.LayoutRenderers.Wrappers." name

// One renderer class may sit under several aliases ("level" and "loglevel"), and one wrapper may
// have both a renderer alias and several ambient option names ("Cached", "ClearCache",
// "CachedSeconds"). Each alias is registered on its own.
const auto kLayoutRenderers = std::to_array<ItemRow>({
    Described(INKWELL_RENDERER("LiteralWithRawValueLayoutRenderer")),
    Described(INKWELL_RENDERER("FuncLayoutRenderer")),
    Described(INKWELL_RENDERER("FuncThreadAgnosticLayoutRenderer")),
    Renderer("all-event-properties", INKWELL_RENDERER("AllEventPropertiesLayoutRenderer")),
    Renderer("appdomain", INKWELL_RENDERER("AppDomainLayoutRenderer")),
    Renderer("assembly-version", INKWELL_RENDERER("AssemblyVersionLayoutRenderer")),
    Renderer("basedir", INKWELL_RENDERER("BaseDirLayoutRenderer")),
    Renderer("callsite-filename", INKWELL_RENDERER("CallSiteFileNameLayoutRenderer")),
    Renderer("callsite", INKWELL_RENDERER("CallSiteLayoutRenderer")),
    Renderer("callsite-linenumber", INKWELL_RENDERER("CallSiteLineNumberLayoutRenderer")),
    Renderer("counter", INKWELL_RENDERER("CounterLayoutRenderer")),
    Renderer("currentdir", INKWELL_RENDERER("CurrentDirLayoutRenderer")),
    Renderer("date", INKWELL_RENDERER("DateLayoutRenderer")),
    Renderer("db-null", INKWELL_RENDERER("DbNullLayoutRenderer")),
    Renderer("dir-separator", INKWELL_RENDERER("DirectorySeparatorLayoutRenderer")),
    Renderer("environment", INKWELL_RENDERER("EnvironmentLayoutRenderer")),
    Renderer("environment-user", INKWELL_RENDERER("EnvironmentUserLayoutRenderer")),
    Renderer("event-properties", INKWELL_RENDERER("EventPropertiesLayoutRenderer")),
    Renderer("event-property", INKWELL_RENDERER("EventPropertiesLayoutRenderer")),
    Renderer("event-context", INKWELL_RENDERER("EventPropertiesLayoutRenderer")),
    Renderer("exceptiondata", INKWELL_RENDERER("ExceptionDataLayoutRenderer")),
    Renderer("exception-data", INKWELL_RENDERER("ExceptionDataLayoutRenderer")),
    Renderer("exception", INKWELL_RENDERER("ExceptionLayoutRenderer")),
    Renderer("gc", INKWELL_RENDERER("GarbageCollectorInfoLayoutRenderer")),
    Renderer("gdc", INKWELL_RENDERER("GdcLayoutRenderer")),
    Renderer("guid", INKWELL_RENDERER("GuidLayoutRenderer")),
    Renderer("hostname", INKWELL_RENDERER("HostNameLayoutRenderer")),
    Renderer("identity", INKWELL_RENDERER("IdentityLayoutRenderer")),
    Renderer("install-context", INKWELL_RENDERER("InstallContextLayoutRenderer")),
    Renderer("level", INKWELL_RENDERER("LevelLayoutRenderer")),
    Renderer("loglevel", INKWELL_RENDERER("LevelLayoutRenderer")),
    Renderer("literal", INKWELL_RENDERER("LiteralLayoutRenderer")),
    Renderer("loggername", INKWELL_RENDERER("LoggerNameLayoutRenderer")),
    Renderer("logger", INKWELL_RENDERER("LoggerNameLayoutRenderer")),
    Renderer("longdate", INKWELL_RENDERER("LongDateLayoutRenderer")),
    Renderer("machinename", INKWELL_RENDERER("MachineNameLayoutRenderer")),
    Renderer("message", INKWELL_RENDERER("MessageLayoutRenderer")),
    Renderer("newline", INKWELL_RENDERER("NewLineLayoutRenderer")),
    Renderer("inkwelldir", INKWELL_RENDERER("InkwellDirLayoutRenderer")),
    Renderer("processdir", INKWELL_RENDERER("ProcessDirLayoutRenderer")),
    Renderer("processid", INKWELL_RENDERER("ProcessIdLayoutRenderer")),
    Renderer("processinfo", INKWELL_RENDERER("ProcessInfoLayoutRenderer")),
    Renderer("processname", INKWELL_RENDERER("ProcessNameLayoutRenderer")),
    Renderer("processtime", INKWELL_RENDERER("ProcessTimeLayoutRenderer")),
    Renderer("scopeindent", INKWELL_RENDERER("ScopeContextIndentLayoutRenderer")),
    Renderer("scopenested", INKWELL_RENDERER("ScopeContextNestedStatesLayoutRenderer")),
    Renderer("ndc", INKWELL_RENDERER("ScopeContextNestedStatesLayoutRenderer")),
    Renderer("ndlc", INKWELL_RENDERER("ScopeContextNestedStatesLayoutRenderer")),
    Renderer("scopeproperty", INKWELL_RENDERER("ScopeContextPropertyLayoutRenderer")),
    Renderer("mdc", INKWELL_RENDERER("ScopeContextPropertyLayoutRenderer")),
    Renderer("mdlc", INKWELL_RENDERER("ScopeContextPropertyLayoutRenderer")),
    Renderer("scopetiming", INKWELL_RENDERER("ScopeContextTimingLayoutRenderer")),
    Renderer("ndlctiming", INKWELL_RENDERER("ScopeContextTimingLayoutRenderer")),
    Renderer("sequenceid", INKWELL_RENDERER("SequenceIdLayoutRenderer")),
    Renderer("shortdate", INKWELL_RENDERER("ShortDateLayoutRenderer")),
    Renderer("userApplicationDataDir", INKWELL_RENDERER("SpecialFolderApplicationDataLayoutRenderer")),
    Renderer("commonApplicationDataDir", INKWELL_RENDERER("SpecialFolderCommonApplicationDataLayoutRenderer")),
    Renderer("specialfolder", INKWELL_RENDERER("SpecialFolderLayoutRenderer")),
    Renderer("userLocalApplicationDataDir", INKWELL_RENDERER("SpecialFolderLocalApplicationDataLayoutRenderer")),
    Renderer("stacktrace", INKWELL_RENDERER("StackTraceLayoutRenderer")),
    Renderer("tempdir", INKWELL_RENDERER("TempDirLayoutRenderer")),
    Renderer("threadid", INKWELL_RENDERER("ThreadIdLayoutRenderer")),
    Renderer("threadname", INKWELL_RENDERER("ThreadNameLayoutRenderer")),
    Renderer("ticks", INKWELL_RENDERER("TicksLayoutRenderer")),
    Renderer("time", INKWELL_RENDERER("TimeLayoutRenderer")),
    Renderer("var", INKWELL_RENDERER("VariableLayoutRenderer")),
    Renderer("cached", INKWELL_WRAPPER("CachedLayoutRendererWrapper")),
    Ambient("Cached", INKWELL_WRAPPER("CachedLayoutRendererWrapper")),
    Ambient("ClearCache", INKWELL_WRAPPER("CachedLayoutRendererWrapper")),
    Ambient("CachedSeconds", INKWELL_WRAPPER("CachedLayoutRendererWrapper")),
    Renderer("filesystem-normalize", INKWELL_WRAPPER("FileSystemNormalizeLayoutRendererWrapper")),
    Ambient("FSNormalize", INKWELL_WRAPPER("FileSystemNormalizeLayoutRendererWrapper")),
    Renderer("json-encode", INKWELL_WRAPPER("JsonEncodeLayoutRendererWrapper")),
    Ambient("JsonEncode", INKWELL_WRAPPER("JsonEncodeLayoutRendererWrapper")),
    Renderer("left", INKWELL_WRAPPER("LeftLayoutRendererWrapper")),
    Ambient("Truncate", INKWELL_WRAPPER("LeftLayoutRendererWrapper")),
    Renderer("lowercase", INKWELL_WRAPPER("LowercaseLayoutRendererWrapper")),
    Ambient("Lowercase", INKWELL_WRAPPER("LowercaseLayoutRendererWrapper")),
    Ambient("ToLower", INKWELL_WRAPPER("LowercaseLayoutRendererWrapper")),
    Renderer("norawvalue", INKWELL_WRAPPER("NoRawValueLayoutRendererWrapper")),
    Ambient("NoRawValue", INKWELL_WRAPPER("NoRawValueLayoutRendererWrapper")),
    Renderer("Object-Path", INKWELL_WRAPPER("ObjectPathRendererWrapper")),
    Ambient("ObjectPath", INKWELL_WRAPPER("ObjectPathRendererWrapper")),
    Renderer("onexception", INKWELL_WRAPPER("OnExceptionLayoutRendererWrapper")),
    Renderer("onhasproperties", INKWELL_WRAPPER("OnHasPropertiesLayoutRendererWrapper")),
    Renderer("pad", INKWELL_WRAPPER("PaddingLayoutRendererWrapper")),
    Ambient("Padding", INKWELL_WRAPPER("PaddingLayoutRendererWrapper")),
    Ambient("PadCharacter", INKWELL_WRAPPER("PaddingLayoutRendererWrapper")),
    Ambient("FixedLength", INKWELL_WRAPPER("PaddingLayoutRendererWrapper")),
    Ambient("AlignmentOnTruncation", INKWELL_WRAPPER("PaddingLayoutRendererWrapper")),
    Renderer("replace", INKWELL_WRAPPER("ReplaceLayoutRendererWrapper")),
    Renderer("replace-newlines", INKWELL_WRAPPER("ReplaceNewLinesLayoutRendererWrapper")),
    Ambient("ReplaceNewLines", INKWELL_WRAPPER("ReplaceNewLinesLayoutRendererWrapper")),
    Renderer("right", INKWELL_WRAPPER("RightLayoutRendererWrapper")),
    Renderer("rot13", INKWELL_WRAPPER("Rot13LayoutRendererWrapper")),
    Renderer("substring", INKWELL_WRAPPER("SubstringLayoutRendererWrapper")),
    Renderer("trim-whitespace", INKWELL_WRAPPER("TrimWhiteSpaceLayoutRendererWrapper")),
    Ambient("TrimWhiteSpace", INKWELL_WRAPPER("TrimWhiteSpaceLayoutRendererWrapper")),
    Renderer("uppercase", INKWELL_WRAPPER("UppercaseLayoutRendererWrapper")),
    Ambient("Uppercase", INKWELL_WRAPPER("UppercaseLayoutRendererWrapper")),
    Ambient("ToUpper", INKWELL_WRAPPER("UppercaseLayoutRendererWrapper")),
    Renderer("url-encode", INKWELL_WRAPPER("UrlEncodeLayoutRendererWrapper")),
    Renderer("whenEmpty", INKWELL_WRAPPER("WhenEmptyLayoutRendererWrapper")),
    Ambient("WhenEmpty", INKWELL_WRAPPER("WhenEmptyLayoutRendererWrapper")),
    Renderer("when", INKWELL_WRAPPER("WhenLayoutRendererWrapper")),
    Ambient("When", INKWELL_WRAPPER("WhenLayoutRendererWrapper")),
    Renderer("wrapline", INKWELL_WRAPPER("WrapLineLayoutRendererWrapper")),
    Ambient("WrapLine", INKWELL_WRAPPER("WrapLineLayoutRendererWrapper")),
    Renderer("xml-encode", INKWELL_WRAPPER("XmlEncodeLayoutRendererWrapper")),
    Ambient("XmlEncode", INKWELL_WRAPPER("XmlEncodeLayoutRendererWrapper")),
});

#undef INKWELL_RENDERER
#undef INKWELL_WRAPPER

// Named-type row of the LayoutRenderer kind.
constexpr ItemRow AbsentRenderer(std::string_view alias, std::string_view typeName) {
  return Named(ItemKind::LayoutRenderer, alias, typeName);
}

// Renderers registered only by type name, so their classes need not be present in the
// TypeRegistry.
const auto kAbsentLayoutRenderers = std::to_array<ItemRow>({
    AbsentRenderer("configsetting", "Inkwell.Extensions.Logging.ConfigSettingLayoutRenderer, Inkwell.Extensions.Logging"),
    AbsentRenderer("microsoftconsolelayout",
                   "Inkwell.Extensions.Logging.MicrosoftConsoleLayoutRenderer, Inkwell.Extensions.Logging"),
    AbsentRenderer("hostappname", "Inkwell.Extensions.Hosting.HostAppNameLayoutRenderer, Inkwell.Extensions.Hosting"),
    AbsentRenderer("hostenvironment",
                   "Inkwell.Extensions.Hosting.HostEnvironmentLayoutRenderer, Inkwell.Extensions.Hosting"),
    AbsentRenderer("hostrootdir", "Inkwell.Extensions.Hosting.HostRootDirLayoutRenderer, Inkwell.Extensions.Hosting"),
    AbsentRenderer("localip", "Inkwell.LayoutRenderers.LocalIpAddressLayoutRenderer, Inkwell.Targets.Network"),
    AbsentRenderer("performancecounter",
                   "Inkwell.LayoutRenderers.PerformanceCounterLayoutRenderer, Inkwell.PerformanceCounter"),
    AbsentRenderer("registry", "Inkwell.LayoutRenderers.RegistryLayoutRenderer, Inkwell.WindowsRegistry"),
    AbsentRenderer("regexreplace", "Inkwell.LayoutRenderers.RegexReplaceLayoutRendererWrapper, Inkwell.RegEx"),
    AbsentRenderer("windowsidentity",
                   "Inkwell.LayoutRenderers.WindowsIdentityLayoutRenderer, Inkwell.WindowsIdentity"),
    AbsentRenderer("rtblink", "Inkwell.Windows.Forms.RichTextBoxLinkLayoutRenderer, Inkwell.Windows.Forms"),
    AbsentRenderer("activity", "Inkwell.LayoutRenderers.ActivityTraceLayoutRenderer, Inkwell.DiagnosticSource"),
    AbsentRenderer("activityid", "Inkwell.LayoutRenderers.TraceActivityIdLayoutRenderer, Inkwell.Targets.Trace"),
});

// Filter aliases; the "when" alias here lives in the filter factory, separate from the "when"
// renderer alias above.
const auto kFilters = std::to_array<ItemRow>({
    Alias(ItemKind::Filter, "when", "Inkwell.Filters.ConditionBasedFilter"),
    Alias(ItemKind::Filter, "whenContains", "Inkwell.Filters.WhenContainsFilter"),
    Alias(ItemKind::Filter, "whenEqual", "Inkwell.Filters.WhenEqualFilter"),
    Alias(ItemKind::Filter, "whenNotContains", "Inkwell.Filters.WhenNotContainsFilter"),
    Alias(ItemKind::Filter, "whenNotEqual", "Inkwell.Filters.WhenNotEqualFilter"),
    Alias(ItemKind::Filter, "whenRepeated", "Inkwell.Filters.WhenRepeatedFilter"),
});

// Time sources selectable by alias.
const auto kTimeSources = std::to_array<ItemRow>({
    Alias(ItemKind::TimeSource, "AccurateLocal", "Inkwell.Time.AccurateLocalTimeSource"),
    Alias(ItemKind::TimeSource, "AccurateUTC", "Inkwell.Time.AccurateUtcTimeSource"),
    Alias(ItemKind::TimeSource, "FastLocal", "Inkwell.Time.FastLocalTimeSource"),
    Alias(ItemKind::TimeSource, "FastUTC", "Inkwell.Time.FastUtcTimeSource"),
});

// Condition expression types are only described. Register gives each one a creator that returns an
// empty pointer, so none of them can be created from these rows.
const auto kConditions = std::to_array<ItemRow>({
    Described("Inkwell.Conditions.ConditionAndExpression"),
    Described("Inkwell.Conditions.ConditionExceptionExpression"),
    Described("Inkwell.Conditions.ConditionLayoutExpression"),
    Described("Inkwell.Conditions.ConditionLevelExpression"),
    Described("Inkwell.Conditions.ConditionLiteralExpression"),
    Described("Inkwell.Conditions.ConditionLoggerNameExpression"),
    Described("Inkwell.Conditions.ConditionMessageExpression"),
    Described("Inkwell.Conditions.ConditionMethodExpression"),
    Described("Inkwell.Conditions.ConditionNotExpression"),
    Described("Inkwell.Conditions.ConditionOrExpression"),
    Described("Inkwell.Conditions.ConditionRelationalExpression"),
});

// Class every condition-method row names; Resolve(MethodRow) looks it up again for each row.
constexpr std::string_view kConditionMethods = "Inkwell.Conditions.ConditionMethods";

// "equals" and the two-argument "strequals" compare ordinally; the three-argument "strequals" takes
// the case flag; the search functions ignore case unless told otherwise (their flag's default).
const auto kConditionMethodRows = std::to_array<MethodRow>({
    {"length", 1, kConditionMethods, "Length"},
    {"equals", 2, kConditionMethods, "Equals"},
    {"strequals", 2, kConditionMethods, "Equals"},
    {"strequals", 3, kConditionMethods, "StrEquals"},
    {"contains", 2, kConditionMethods, "Contains"},
    {"contains", 3, kConditionMethods, "Contains"},
    {"starts-with", 2, kConditionMethods, "StartsWith"},
    {"starts-with", 3, kConditionMethods, "StartsWith"},
    {"ends-with", 2, kConditionMethods, "EndsWith"},
    {"ends-with", 3, kConditionMethods, "EndsWith"},
});

// Rows registered straight on the factory; KindFactory would throw for their Registry kind.
const auto kRegistryRows = std::to_array<ItemRow>({
    Nested("Inkwell.Config.LoggingRule"),
});

// Calls a static method with the given argument values, the parameters past them taking their
// defaults (Resolve made sure they have one).
Value Invoke(const Platform::MethodDescriptor& method, std::initializer_list<const Value*> given) {
  // The parameter list includes the optional ones, so its size can exceed the given count. For
  // example, "contains" given 2 values against a 3-parameter method passes a, b and the third
  // parameter's default.
  const auto parameters = method.Parameters();
  constexpr std::size_t kInline = 4;  // every built-in function: no allocation per call
  // Inline path only when both the given values and the parameters fit into four slots; otherwise
  // the vector below is used.
  if (given.size() <= kInline && parameters.size() <= kInline) {
    std::array<Value, kInline> inlineArguments;
    std::size_t count = 0;
    // Copies the caller's values into the first slots in order; count becomes the number given.
    for (const Value* argument : given) inlineArguments[count++] = *argument;
    // Fills each parameter past the given ones with its default value. This relies on Resolve
    // having picked only methods whose trailing parameters are optional.
    for (std::size_t i = count; i < parameters.size(); ++i) inlineArguments[count++] = *parameters[i].DefaultValue;
    // The span covers only the count filled slots, so the unused default-constructed slots are not
    // passed.
    return method.Invoke(std::span<const Value>(inlineArguments.data(), count));
  }
  // Fallback for longer lists, reserving room for every parameter before copying.
  std::vector<Value> arguments;
  arguments.reserve(parameters.size());
  for (const Value* argument : given) arguments.push_back(*argument);
  // Same default-filling as the inline path, indexed from the number of values already pushed.
  for (std::size_t i = arguments.size(); i < parameters.size(); ++i) arguments.push_back(*parameters[i].DefaultValue);
  return method.Invoke(arguments);
}

// Chooses the registrar by the row's argument count and stores a lambda that ignores its first
// Value argument and forwards the rest to Invoke. The descriptor pointer is passed along as well.
void RegisterMethod(MethodFactory& methods, const MethodRow& row, const Platform::MethodDescriptor& method) {
  const Platform::MethodDescriptor* m = &method;  // descriptors live as long as the process
  switch (row.ArgumentCount) {
    case 0:
      // Zero-argument form: Invoke fills every parameter from its defaults.
      methods.RegisterNoParameters(row.Name, [m](const Value&) { return Invoke(*m, {}); }, m);
      break;
    case 1:
      // One-argument form, as used by "length".
      methods.RegisterOneParameter(row.Name, [m](const Value&, const Value& a) { return Invoke(*m, {&a}); }, m);
      break;
    case 2:
      // Two-argument form, shared by "equals", the two-argument "strequals" and the searches
      // without a case flag.
      methods.RegisterTwoParameters(
          row.Name, [m](const Value&, const Value& a, const Value& b) { return Invoke(*m, {&a, &b}); }, m);
      break;
    case 3:
      // Three-argument form, for rows that pass the case flag explicitly.
      methods.RegisterThreeParameters(
          row.Name,
          [m](const Value&, const Value& a, const Value& b, const Value& c) { return Invoke(*m, {&a, &b, &c}); }, m);
      break;
    // Counts above three, or negative, register nothing and report no error.
    default:
      break;
  }
}

}  // namespace

// Each accessor returns a span over a static array, so the span stays valid for the whole program.
std::span<const ItemRow> BuiltInItemTables::TargetRows() { return kTargets; }
std::span<const ItemRow> BuiltInItemTables::AbsentTargetRows() { return kAbsentTargets; }
std::span<const ItemRow> BuiltInItemTables::LayoutRows() { return kLayouts; }
std::span<const ItemRow> BuiltInItemTables::AbsentLayoutRows() { return kAbsentLayouts; }
std::span<const ItemRow> BuiltInItemTables::LayoutRendererRows() { return kLayoutRenderers; }
std::span<const ItemRow> BuiltInItemTables::AbsentLayoutRendererRows() { return kAbsentLayoutRenderers; }
std::span<const ItemRow> BuiltInItemTables::FilterRows() { return kFilters; }
std::span<const ItemRow> BuiltInItemTables::TimeSourceRows() { return kTimeSources; }
std::span<const ItemRow> BuiltInItemTables::ConditionRows() { return kConditions; }
std::span<const MethodRow> BuiltInItemTables::ConditionMethodRows() { return kConditionMethodRows; }
std::span<const ItemRow> BuiltInItemTables::RegistryRows() { return kRegistryRows; }

// Builds a new vector on every call by concatenating every item table in a fixed order.
// Condition-method rows are not included because they are MethodRow, not ItemRow.
std::vector<ItemRow> BuiltInItemTables::AllItemRows() {
  std::vector<ItemRow> rows;
  for (const auto table : {TargetRows(), AbsentTargetRows(), LayoutRows(), AbsentLayoutRows(), LayoutRendererRows(),
                           AbsentLayoutRendererRows(), FilterRows(), TimeSourceRows(), ConditionRows(), RegistryRows()}) {
    rows.insert(rows.end(), table.begin(), table.end());
  }
  return rows;
}

// Maps a row's kind to the sub-factory its alias or type name goes into.
Factory& BuiltInItemTables::KindFactory(ConfigurationItemFactory& factory, ItemKind kind) {
  switch (kind) {
    case ItemKind::Target:
      return factory.GetTargetFactory();
    case ItemKind::Filter:
      return factory.GetFilterFactory();
    case ItemKind::LayoutRenderer:
      return factory.GetLayoutRendererFactory();
    case ItemKind::Layout:
      return factory.GetLayoutFactory();
    case ItemKind::AmbientRenderer:
      return factory.GetAmbientRendererFactory();
    case ItemKind::TimeSource:
      return factory.GetTimeSourceFactory();
    case ItemKind::Registry:
      break;
  }
  // Reached for Registry rows, which register on the factory itself, and for any value outside the
  // listed kinds.
  throw Platform::InvalidOperationException("The row registers in the registry itself, not in a kind.");
}

// Named-type rows return null because they are registered by string and need no class. For other
// rows, RegisterLibrary runs first so the library's own types are in the registry before Find,
// which returns null for an unknown class.
const Platform::TypeInfo* BuiltInItemTables::Resolve(const ItemRow& row) {
  if (row.Step == ItemStep::NamedType) return nullptr;
  Internal::RegisterLibrary();
  return Platform::TypeRegistry::Instance().Find(row.ClassName);
}

// Returns the first static, invokable method with the row's name whose parameter count is at least
// ArgumentCount and whose parameters past that count are all optional. It returns null if the
// class is unknown, the count is negative, or no method matches.
const Platform::MethodDescriptor* BuiltInItemTables::Resolve(const MethodRow& row) {
  Internal::RegisterLibrary();
  const Platform::TypeInfo* type = Platform::TypeRegistry::Instance().Find(row.ClassName);
  if (type == nullptr || row.ArgumentCount < 0) return nullptr;
  const auto count = static_cast<std::size_t>(row.ArgumentCount);
  for (const Platform::MethodDescriptor& method : type->Methods()) {
    if (method.Name() != row.MethodName || !method.IsStatic() || !method.CanInvoke()) continue;
    const auto parameters = method.Parameters();
    // A method with fewer parameters than the row supplies cannot take the call.
    if (parameters.size() < count) continue;
    // Parameters past the given count must all be optional, because Invoke dereferences their
    // default values. For count 2 against Contains(a, b, flag), this passes only if the flag is
    // optional, and count 3 matches the same method.
    if (std::all_of(parameters.begin() + static_cast<std::ptrdiff_t>(count), parameters.end(),
                    [](const Platform::ParameterInfo& parameter) { return parameter.IsOptional(); })) {
      return &method;
    }
  }
  return nullptr;
}

// With skipCheckExists false, an alias already known to its kind factory is left as it is, so
// earlier registrations win. With true, every row is registered regardless.
void BuiltInItemTables::Register(ConfigurationItemFactory& factory, std::span<const ItemRow> rows,
                                 bool skipCheckExists) {
  for (const ItemRow& row : rows) {
    // Named-type rows go straight to their kind factory by string and never reach Resolve.
    if (row.Step == ItemStep::NamedType) {
      Factory& kind = KindFactory(factory, row.Kind);
      ItemCreatorFunction existing;
      // The lookup uses the normalized alias, while registration receives the alias as written in
      // the row.
      if (skipCheckExists || !kind.TryGetItemFactory(FactoryExtensions::NormalizeName(row.Alias), existing)) {
        kind.RegisterNamedType(row.Alias, std::string(row.ClassName));
      }
      continue;
    }
    const Platform::TypeInfo* type = Resolve(row);
    if (type == nullptr) continue;  // waits for its class
    switch (row.Step) {
      case ItemStep::DescriptionOnly:
        // The creator returns an empty pointer, so the type gains property descriptions but
        // produces no instance.
        factory.RegisterTypeProperties(*type, [] { return std::shared_ptr<Platform::Object>(); });
        break;
      case ItemStep::NestedItem:
        // Registered with no alias; the existence check does not apply to nested items.
        factory.RegisterType(*type);
        break;
      // Same first-wins check as for named types, but registered with the resolved class instead
      // of a name string.
      case ItemStep::Alias: {
        Factory& kind = KindFactory(factory, row.Kind);
        ItemCreatorFunction existing;
        if (skipCheckExists || !kind.TryGetItemFactory(FactoryExtensions::NormalizeName(row.Alias), existing)) {
          kind.RegisterType(row.Alias, *type);
        }
        break;
      }
      // Already handled before the lookup; listed so the switch covers every step.
      case ItemStep::NamedType:
        break;
    }
  }
}

// Rows with one name must sit next to each other, because whether a name is added is decided at
// the first row of each run. For "strequals", the 2-argument row finds no entry and sets addName,
// and the 3-argument row then registers too, even though the first row has just created the entry.
void BuiltInItemTables::Register(ConfigurationItemFactory& factory, std::span<const MethodRow> rows,
                                 bool skipCheckExists) {
  MethodFactory& methods = factory.GetConditionMethodFactory();
  std::string_view currentName;
  bool addName = false;
  for (const MethodRow& row : rows) {
    if (row.Name != currentName) {
      // Decided once per name, so the second count of a name is not taken for an existing entry.
      currentName = row.Name;
      // With skipCheckExists true, every name is added; otherwise a name is added only if the
      // method factory has no details for it yet.
      addName = skipCheckExists || methods.TryGetMethodDetails(row.Name) == nullptr;
    }
    if (!addName) continue;
    // A row whose method does not resolve is skipped without a message, and the other counts of
    // the same name still register.
    if (const Platform::MethodDescriptor* method = Resolve(row)) RegisterMethod(methods, row, *method);
  }
}

// For each resolvable alias row, creates an instance through the alias and checks that it is an
// instance of the kind's registered base class. Every failure becomes one message, and an empty
// result means every row passed.
std::vector<std::string> BuiltInItemTables::CheckAliasRows(ConfigurationItemFactory& factory,
                                                           std::span<const ItemRow> rows) {
  std::vector<std::string> problems;
  for (const ItemRow& row : rows) {
    // Only alias rows whose class resolves are checked. Named-type rows and unresolved classes are
    // not.
    if (row.Step != ItemStep::Alias || Resolve(row) == nullptr) continue;
    Factory* kind = nullptr;
    switch (row.Kind) {
      case ItemKind::Target: kind = &factory.TargetFactory(); break;
      case ItemKind::Filter: kind = &factory.FilterFactory(); break;
      case ItemKind::LayoutRenderer: kind = &factory.LayoutRendererFactory(); break;
      case ItemKind::Layout: kind = &factory.LayoutFactory(); break;
      case ItemKind::AmbientRenderer: kind = &factory.AmbientRendererFactory(); break;
      case ItemKind::TimeSource: kind = &factory.TimeSourceFactory(); break;
      // Registry rows leave kind null, which is reported below as a problem rather than thrown.
      case ItemKind::Registry: break;
    }
    // Label used as the prefix of every message for this row: the alias in quotes followed by the
    // class name.
    const std::string what = "'" + std::string(row.Alias) + "' (" + std::string(row.ClassName) + ")";
    if (kind == nullptr) {
      problems.push_back(what + ": an alias row must name a kind.");
      continue;
    }
    // The base class is looked up by the kind factory's base type name; if it is missing, the row
    // cannot be judged and is reported instead.
    const Platform::TypeInfo* base = Platform::TypeRegistry::Instance().Find(kind->BaseTypeName());
    if (base == nullptr) {
      problems.push_back(what + ": the kind's base class '" + kind->BaseTypeName() + "' is not registered.");
      continue;
    }
    std::shared_ptr<Platform::Object> item;
    try {
      // Creation goes through the alias, so this tests what the kind factory actually registered,
      // not only the row's class name.
      if (!kind->TryCreateInstance(row.Alias, item)) {
        problems.push_back(what + ": the alias creates nothing.");
      } else if (!base->IsInstance(*item)) {
        problems.push_back(what + ": the alias creates a '" + item->GetType().FullName() + "', not a " +
                           std::string(kind->KindName()) + ".");
      }
    } catch (...) {
      problems.push_back(what + ": creating it failed: " + Platform::ExceptionMessage(std::current_exception()));
    }
  }
  return problems;
}

// For each given type, checks every property it reports as declared that carries the
// array-parameter attribute. Such a property must have a collection type and a collection
// accessor, and each one that fails yields a message.
std::vector<std::string> BuiltInItemTables::CheckArrayParameters(std::span<const Platform::TypeInfo* const> types) {
  std::vector<std::string> problems;
  for (const Platform::TypeInfo* type : types) {
    for (const Platform::PropertyDescriptor& property : type->DeclaredProperties()) {
      if (property.FindAttribute(kArrayParameterAttribute) == nullptr) continue;
      // Both conditions are required: a collection type without an accessor is reported, and so is
      // an accessor on a non-collection type.
      if (!property.PropertyType().IsCollection() || property.Collection() == nullptr) {
        problems.push_back(type->FullName() + "." + property.Name() +
                           ": an array parameter that is not a collection with a collection accessor.");
      }
    }
  }
  return problems;
}

}  // namespace Inkwell::Config
