// AssemblyExtensionTypes: the library's built-in name tables, one registration function per kind,
// each given the registry and skipCheckExists. A row names its class by registered full name and
// is bound to the class's description when the function runs; a row whose class is not registered
// (yet) is left out, and its alias then fails like any unknown alias. An alias is added only when
// skipCheckExists is set or the kind has no entry for it, so aliases added before first use stay.
//
// Built so far: the time sources (AccurateLocal, AccurateUTC, FastLocal, FastUTC).
#pragma once

namespace Inkwell::Config {

class ConfigurationItemFactory;

class AssemblyExtensionTypes {
 public:
  AssemblyExtensionTypes() = delete;

  static void RegisterTimeSourceTypes(ConfigurationItemFactory& factory, bool skipCheckExists);
};

}  // namespace Inkwell::Config
