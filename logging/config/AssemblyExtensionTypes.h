// AssemblyExtensionTypes: the library's built-in name tables, one registration function per kind,
// each given the registry and skipCheckExists. The rows are data (BuiltInItemTables.h): each names
// its class by registered full name and is bound to the class's description when the function
// runs; a row whose class is not registered (yet) is left out, and its alias then fails like any
// unknown alias. An alias is added only when skipCheckExists is set or the kind has no entry for
// it, so aliases added before first use stay.
//
//   RegisterTargetTypes          targets, wrappers and groups, their nested items
//   RegisterLayoutTypes          layouts and their nested items
//   RegisterLayoutRendererTypes  layout renderers and the ambient option names (both kinds)
//   RegisterFilterTypes          filters
//   RegisterTimeSourceTypes      time sources
//   RegisterConditionTypes       condition expression classes and the built-in condition functions
#pragma once

namespace Inkwell::Config {

class ConfigurationItemFactory;

class AssemblyExtensionTypes {
 public:
  AssemblyExtensionTypes() = delete;

  static void RegisterTargetTypes(ConfigurationItemFactory& factory, bool skipCheckExists);
  static void RegisterLayoutTypes(ConfigurationItemFactory& factory, bool skipCheckExists);
  static void RegisterLayoutRendererTypes(ConfigurationItemFactory& factory, bool skipCheckExists);
  static void RegisterFilterTypes(ConfigurationItemFactory& factory, bool skipCheckExists);
  static void RegisterTimeSourceTypes(ConfigurationItemFactory& factory, bool skipCheckExists);
  static void RegisterConditionTypes(ConfigurationItemFactory& factory, bool skipCheckExists);
};

}  // namespace Inkwell::Config
