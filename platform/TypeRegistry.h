// TypeRegistry: the process's one registry of types and modules, standing in for the original
// runtime's reflection ("type lookup by name", "assemblies in the process"). Thread-safe.
//
// Registration is explicit: each library has one registration function, run once, that describes
// its classes with a ModuleBuilder (ModuleBuilder.h) and hands it to Register. Nothing registers
// from a global constructor. The platform's own module ("Platform": built-in kinds, exception kinds,
// platform collections and enums) is registered on first use of the registry or of TypeOf. The
// program
// registers the entry module at start, and the shared test main does so for each test executable.
//
// A class that no module registers is simply unknown: Find gives nullptr and never throws; callers
// that must fail raise TypeLoadException "Could not load type '<name>'." (GetType does).
//
// Example (see platform/README.md for a complete class):
//   Platform::ModuleBuilder module("Inkwell", "1.0.0.0");
//   module.NamespacePrefix("Inkwell::").SearchedByDefault();
//   module.Class<FileTarget>("Inkwell.Targets.FileTarget").Base<Target>().Property(...);
//   Platform::TypeRegistry::Instance().Register(std::move(module));
//   const Platform::TypeInfo* type = Platform::TypeRegistry::Instance().Find("Inkwell.Targets.FileTarget");
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/Enum.h"
#include "platform/ModuleInfo.h"
#include "platform/Object.h"
#include "platform/TypeInfo.h"

namespace Platform {

class ModuleBuilder;
struct StackFrame;

class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  // The registered type of a name: "Inkwell.Targets.FileTarget" (searched in the modules searched
  // by default, in registration order) or "Inkwell.Targets.FileTarget, Inkwell[, Version=...]"
  // (searched in that module only; what follows the module name is not compared). Names are
  // compared ordinally. nullptr when there is none.
  const TypeInfo* Find(std::string_view name) const noexcept;
  // Find, or TypeLoadException "Could not load type '<name>'.".
  const TypeInfo& GetType(std::string_view name) const;

  // Registers a module and its types, which become visible to Find at once. A module may be
  // registered at any time, from any thread. A C++ type registered before (by this or another
  // module) is InvalidOperationException "The type '<name>' is already registered."; a second entry
  // module is InvalidOperationException too.
  const ModuleInfo& Register(ModuleBuilder&& module);

  // Every module, in registration order (the platform's first).
  std::vector<const ModuleInfo*> Modules() const;
  const ModuleInfo* FindModule(std::string_view name) const noexcept;
  const ModuleInfo& PlatformModule() const;
  // The entry module, or nullptr before the program (or test main) registered it.
  const ModuleInfo* EntryModule() const noexcept;
  // The module whose namespace prefix owns the frame's function, or nullptr.
  const ModuleInfo* ModuleOfFrame(const StackFrame& frame) const noexcept;

  // Checks types as the registry expects them to be, and returns one line per problem (empty when
  // all is well):
  //   - a class's creator returns an object whose GetType() is not that class;
  //   - two properties of a class (with its bases) are equal ignoring case;
  //   - a writable collection property has no collection accessor;
  //   - two of the types share a full name.
  // Libraries run it over what they register and may add checks of their own.
  static std::vector<std::string> SelfTest(std::span<const TypeInfo* const> types);
  static std::vector<std::string> SelfTest(const ModuleInfo& module) { return SelfTest(module.Types()); }

  // ---- Used by TypeOf.h, Object and EnumInfo -------------------------------------------------

  // The one TypeInfo of a C++ type, described on first request.
  const TypeInfo& Intern(const std::type_info& type, TypeDescription (*describe)());
  // The TypeInfo of an enum.
  const TypeInfo& TypeOfEnum(const EnumInfo& info);
  // The registered type of an object's class, or of its nearest registered base.
  const TypeInfo& TypeOfObject(const Object& object);
  // Registers the platform's module unless done (so its classes are described before their
  // TypeInfos are seen). Called before a class's TypeInfo is first interned.
  void EnsurePlatformModule() const;

 private:
  friend class ModuleBuilder;
  TypeRegistry() = default;
  const ModuleInfo& RegisterLocked(ModuleBuilder&& module);
  TypeInfo& MutableType(const TypeInfo& type) { return const_cast<TypeInfo&>(type); }

  mutable std::shared_mutex mutex_;
  mutable std::once_flag platformOnce_;
  std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<const EnumInfo*, std::unique_ptr<TypeInfo>> enums_;
  std::unordered_map<std::type_index, const TypeInfo*> objectTypes_;  // dynamic class -> registered type
  std::vector<std::unique_ptr<ModuleInfo>> modules_;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
  };
  std::unordered_map<std::string, std::vector<const TypeInfo*>, NameHash, std::equal_to<>> byName_;
  const ModuleInfo* platform_ = nullptr;
  const ModuleInfo* entry_ = nullptr;
};

}  // namespace Platform
