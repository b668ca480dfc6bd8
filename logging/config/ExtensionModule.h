// ExtensionModule: what an extension module hands the program that loads it.
//
// An extension module is a shared object named "Inkwell<something>.so" that carries further
// targets, layouts, layout renderers, filters or condition methods. It derives from the library's
// classes and calls the library and the platform, which the loading executable exports (it links
// them whole): the module links nothing of ours statically (never a second type registry, internal
// logger or item registry) and is built by the same compiler, with the same headers and flags. The
// ABI number guards the rest: a module built against other headers is refused.
//
// The module exports one C function, InkwellExtensionModule(hostAbiVersion), which answers its
// ExtensionModule, or null when it cannot serve that host. INKWELL_EXTENSION_MODULE writes it:
//
//   const Platform::ModuleInfo& RegisterMyTargets() {
//     static const Platform::ModuleInfo& module = [] () -> const Platform::ModuleInfo& {
//       Platform::ModuleBuilder builder("Inkwell.MyTargets", "1.0.0.0");
//       builder.NamespacePrefix("MyTargets::").LocationOf(&RegisterMyTargets);
//       builder.Class<MyTargets::QueueTarget>("MyTargets.QueueTarget")
//           .Base<Inkwell::Targets::TargetWithLayout>()
//           .Attribute("Inkwell.Targets.TargetAttribute", {"Queue"});
//       return Platform::TypeRegistry::Instance().Register(std::move(builder));
//     }();
//     return module;
//   }
//   INKWELL_EXTENSION_MODULE("Inkwell.MyTargets", RegisterMyTargets)
//
// Register is called at most once per loaded file; the module's classes join the type registry
// there and become visible to the item registry when the loader registers them (see
// AssemblyExtensionLoader.h).
#pragma once

#include <cstdint>

#include "platform/ModuleInfo.h"

namespace Inkwell {

// Changes whenever a change of the library's headers breaks modules built before it.
inline constexpr uint32_t kExtensionModuleAbiVersion = 1;

// The name of the entry function a module exports.
inline constexpr const char* kExtensionModuleEntryName = "InkwellExtensionModule";

struct ExtensionModule {
  // The ABI number the module was built with.
  uint32_t AbiVersion;
  // The simple name of the module Register registers ("Inkwell.MyTargets"). A module of that name
  // already in the process is used instead of registering this one again (another copy of the same
  // file).
  const char* Name;
  // Registers the module's classes with the type registry and returns the module.
  const Platform::ModuleInfo& (*Register)();
};

}  // namespace Inkwell

extern "C" {
using InkwellExtensionModuleEntry = const Inkwell::ExtensionModule* (*)(uint32_t hostAbiVersion);
}

// Defines the module's entry function: its ExtensionModule for a host of the same ABI number, null
// for any other.
#define INKWELL_EXTENSION_MODULE(name, registerFunction)                                                    \
  extern "C" __attribute__((visibility("default"))) const Inkwell::ExtensionModule* InkwellExtensionModule( \
      uint32_t hostAbiVersion) {                                                                            \
    static const Inkwell::ExtensionModule module{Inkwell::kExtensionModuleAbiVersion, name, &registerFunction}; \
    return hostAbiVersion == Inkwell::kExtensionModuleAbiVersion ? &module : nullptr;                      \
  }
