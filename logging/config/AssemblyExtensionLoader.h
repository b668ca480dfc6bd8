// AssemblyExtensionLoader: finds and loads extension modules and registers their classes with an
// item registry, so that their targets, layouts, layout renderers, filters and condition methods
// can be named in a configuration. The item registry holds one (ConfigurationItemFactory::
// AssemblyLoader()); the XML configuration calls it for its extensions section, for "type, module"
// names and for autoLoadExtensions.
//
// A module ("assembly") is a Platform::ModuleInfo of the type registry: the platform's, the
// library's "Inkwell", the program's entry module, modules registered by code linked into the
// program, and those loaded from shared objects (ExtensionModule.h). Loading runs code from the
// file: a module named by a configuration, or any "Inkwell*.so" beside the program under
// autoLoadExtensions, runs inside the process, so configurations and the program's folder are
// trusted like the program itself.
//
//   LoadAssemblyFromPath(registry, "Inkwell.MyTargets.so", "/srv/app", "")
//       "/srv/app/Inkwell.MyTargets.so" (a relative path is made absolute against the current
//       folder), loaded and registered.
//   LoadAssemblyFromName(registry, "Inkwell.MyTargets", "my-")
//       "<base folder>/Inkwell.MyTargets.so", else "<library folder>/Inkwell.MyTargets.so", else a
//       module of that name already in the process (IsAssemblyMatch), else
//       Platform::FileNotFoundException. The aliases are registered as "my-<alias>". A module
//       already registered under the same prefix is skipped.
//   ScanForAutoLoadExtensions(registry)
//       every "Inkwell*.so" of the first of the library's folder, the entry folder and the base
//       folder that has some (not "Inkwell.so" nor "Inkwell.UnitTests.so"), then the modules
//       named "Inkwell.*" already in the process. Failures are written to the internal log, file by
//       file and class by class.
//   LoadAssembly(registry, module, prefix)
//       a module already in the process.
//
// Each class of a module is passed to ConfigurationItemFactory::RegisterType(class, prefix); a
// class whose properties cannot be told apart ignoring case is refused ("Failed to add type
// '<name>'.") rather than registered to fail on every use.
//
// Shared objects are opened with dlopen(RTLD_NOW | RTLD_LOCAL) and never closed. A file opened
// before (dlopen gives the same handle), or another file of a module already in the process, gives
// that module again. A file without the entry function, whose entry answers null or another ABI
// number, or whose registration fails, becomes a module of its file's name without classes: loading
// it writes "Failed to load types from Assembly: <name>".
//
// Errors follow the library's exception policy (Internal::ExceptionHelper): what is written to the
// internal log is thrown on only when the log factory's settings ask for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/internal/IAppEnvironment.h"
#include "platform/ModuleInfo.h"

namespace Inkwell::Config {

class ConfigurationItemFactory;

class IAssemblyExtensionLoader {
 public:
  virtual ~IAssemblyExtensionLoader() = default;

  virtual void LoadAssemblyFromPath(ConfigurationItemFactory& factory, const std::string& assemblyFileName,
                                    const std::string& baseDirectory, const std::string& itemNamePrefix) = 0;
  virtual void LoadAssemblyFromName(ConfigurationItemFactory& factory, const std::string& assemblyName,
                                    const std::string& itemNamePrefix) = 0;
  virtual void LoadAssembly(ConfigurationItemFactory& factory, const Platform::ModuleInfo& assembly,
                            const std::string& itemNamePrefix) = 0;
  virtual void ScanForAutoLoadExtensions(ConfigurationItemFactory& factory) = 0;

 protected:
  IAssemblyExtensionLoader() = default;
  IAssemblyExtensionLoader(const IAssemblyExtensionLoader&) = default;
  IAssemblyExtensionLoader& operator=(const IAssemblyExtensionLoader&) = default;
};

class AssemblyExtensionLoader final : public IAssemblyExtensionLoader {
 public:
  // The entry and base folders and the modules of the process come from the application
  // environment; without one, from a new Internal::AppEnvironmentWrapper for each call (so the
  // platform's Environment facts are read when the call runs).
  explicit AssemblyExtensionLoader(std::shared_ptr<const Internal::IAppEnvironment> appEnvironment = nullptr);

  void LoadAssemblyFromPath(ConfigurationItemFactory& factory, const std::string& assemblyFileName,
                            const std::string& baseDirectory, const std::string& itemNamePrefix) override;
  void LoadAssemblyFromName(ConfigurationItemFactory& factory, const std::string& assemblyName,
                            const std::string& itemNamePrefix) override;
  void LoadAssembly(ConfigurationItemFactory& factory, const Platform::ModuleInfo& assembly,
                    const std::string& itemNamePrefix) override;
  void ScanForAutoLoadExtensions(ConfigurationItemFactory& factory) override;

  // The module of the shared object at path (absolute), loading it on first use. A missing file is
  // Platform::FileNotFoundException, an unreadable one Platform::UnauthorizedAccessException, one
  // dlopen refuses (not a shared object, a missing symbol) Platform::IOException with dlerror()'s
  // text.
  static const Platform::ModuleInfo& LoadModuleFromPath(const std::string& path);

  // Whether candidate (a module's full name, "Name, Version=1.0.0.0, Culture=neutral,
  // PublicKeyToken=null") is the module expected names: equal simple names (ordinal), and the
  // version, culture and public key token when expected gives them.
  static bool IsAssemblyMatch(std::string_view expected, std::string_view candidate);
  // Whether frames of the module of this full name are hidden from call sites.
  static bool IncludeAsHiddenAssembly(std::string_view fullName);
  // The extension files of a folder, in ordinal name order.
  static std::vector<std::string> GetInkwellExtensionFiles(const std::string& location);

 private:
  std::shared_ptr<const Internal::IAppEnvironment> Environment() const;
  bool SkipAlreadyLoadedAssembly(ConfigurationItemFactory& factory, const std::string& assemblyName,
                                 const std::string& itemNamePrefix) const;
  const Platform::ModuleInfo& LoadModuleByName(const std::string& assemblyName,
                                               const Internal::IAppEnvironment& environment) const;

  std::shared_ptr<const Internal::IAppEnvironment> appEnvironment_;
};

}  // namespace Inkwell::Config
