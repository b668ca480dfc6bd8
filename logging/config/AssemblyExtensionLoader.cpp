/*
 * Finds extension shared objects, loads them into the process and registers the item classes they
 * expose with a ConfigurationItemFactory. Loading by path and loading by name both reach
 * LoadModuleFromPath: it opens the file with dlopen, asks the file's entry function for an
 * ExtensionModule of the expected ABI, and registers the result with the TypeRegistry.
 * LoadAssembly then hands that module's types to the factory one at a time.
 * ScanForAutoLoadExtensions searches up to three folders for Inkwell*.so files, loads them, then
 * scans runtime modules whose names start with "Inkwell." and marks some modules as hidden for
 * call-site lookup. The process-wide LoadedModules record maps each dlopen handle to its module
 * and remembers modules whose classes could not be read, so loading a file twice yields the same
 * module and its failure resurfaces in LoadAssembly.
 */
#include "logging/config/AssemblyExtensionLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/config/AssemblyHelpers.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ExtensionModule.h"
#include "logging/config/Factory.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/PathHelpers.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Format.h"
#include "platform/ModuleBuilder.h"
#include "platform/Text.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::Config {

namespace {

using Internal::ExceptionHelper;

constexpr std::string_view kExtensionFilePattern = "Inkwell*.so";
// Names dropped from an auto-load listing, compared ignoring case.
constexpr std::string_view kSkippedFileNames[] = {"Inkwell.so", "Inkwell.UnitTests.so"};
// Each prefix ends in ',' so that it matches a full name with exactly that simple name:
// "Inkwell.Web," matches "Inkwell.Web, Version=..." but not "Inkwell.WebX, ...".
constexpr std::string_view kHiddenAssemblyPrefixes[] = {
    "Inkwell.Extensions.Logging,",   "Inkwell.Web,", "Inkwell.Web.AspNetCore,", "Microsoft.Extensions.Logging,",
    "Microsoft.Extensions.Logging.Abstractions,", "Microsoft.Extensions.Logging.Filter,", "Microsoft.Logging,"};

using NameSet = std::unordered_set<std::string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

// The shared objects loaded so far (never closed) and the modules standing for files whose classes
// could not be read. Never destroyed: modules outlive every static.
struct LoadedModules {
  std::mutex mutex;
  // dlopen returns the same handle for a file already open, so this map makes a second load of a
  // file return the module registered the first time.
  std::unordered_map<void*, const Platform::ModuleInfo*> byHandle;
  std::unordered_map<const Platform::ModuleInfo*, std::exception_ptr> failures;

  static LoadedModules& Instance() {
    static auto* instance = new LoadedModules();
    return *instance;
  }

  std::exception_ptr FailureOf(const Platform::ModuleInfo& module) {
    // Takes the same lock that LoadModuleFromPath holds for a whole load, so a lookup never sees a
    // half-recorded module.
    std::lock_guard lock(mutex);
    const auto found = failures.find(&module);
    return found == failures.end() ? nullptr : found->second;
  }
};

// "/opt/app/Inkwell.Foo.so" gives "Inkwell.Foo.so"; a path without '/' comes back whole.
std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The module an extension file names through its entry function (registered on first use), or the
// reason there is none.
const Platform::ModuleInfo* ModuleOfHandle(void* handle, const std::string& path) {
  // Each failure below is a TypeLoadException, which LoadModuleFromPath catches and keeps as the
  // file's load failure.
  void* symbol = ::dlsym(handle, kExtensionModuleEntryName);
  if (symbol == nullptr) {
    throw Platform::TypeLoadException(
        Platform::Format("The module '{0}' has no entry point '{1}'.", path, kExtensionModuleEntryName));
  }
  const auto entry = reinterpret_cast<InkwellExtensionModuleEntry>(symbol);
  // The entry receives the ABI version this build expects and returns null to refuse it.
  const ExtensionModule* extension = entry(kExtensionModuleAbiVersion);
  if (extension == nullptr) {
    throw Platform::TypeLoadException(Platform::Format("The module '{0}' cannot serve extension ABI {1}.", path,
                                                       kExtensionModuleAbiVersion));
  }
  // The returned description is also checked, because an entry may hand back a module built for
  // another ABI or one without a Register function.
  if (extension->AbiVersion != kExtensionModuleAbiVersion || extension->Register == nullptr) {
    throw Platform::TypeLoadException(Platform::Format("The module '{0}' was built for extension ABI {1}, not {2}.",
                                                       path, extension->AbiVersion, kExtensionModuleAbiVersion));
  }
  if (extension->Name != nullptr) {
    // Another file of a module already in the process: that module (its classes are registered).
    if (const Platform::ModuleInfo* loaded = Platform::TypeRegistry::Instance().FindModule(extension->Name)) {
      return loaded;
    }
  }
  // Registers the module's classes with the TypeRegistry and returns the module it built.
  return &extension->Register();
}

// A module of the file's name without classes, standing for a file whose classes cannot be read.
const Platform::ModuleInfo& RegisterUnreadableModule(const std::string& path, std::exception_ptr failure) {
  std::string name = FileNameOf(path);
  if (name.ends_with(".so")) name.resize(name.size() - 3);
  Platform::ModuleBuilder builder(std::move(name), "0.0.0.0");
  builder.Location(path).LoadError(failure);
  return Platform::TypeRegistry::Instance().Register(std::move(builder));
}

// The parts are views into the parsed text, which must outlive this value.
struct AssemblyName {
  std::string_view Name;
  std::optional<std::string_view> Version;
  std::optional<std::string_view> Culture;
  std::optional<std::string_view> PublicKeyToken;
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "Foo, Version=1.0, Culture=neutral" gives Name "Foo", Version "1.0" and Culture "neutral". Parts
// without '=' and unknown keys are ignored, and a repeated key keeps its last value.
AssemblyName ParseAssemblyName(std::string_view text) {
  AssemblyName parsed;
  std::size_t comma = text.find(',');
  parsed.Name = Trim(text.substr(0, comma));
  while (comma != std::string_view::npos) {
    text.remove_prefix(comma + 1);
    comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(part.substr(0, equals));
    const std::string_view value = Trim(part.substr(equals + 1));
    if (Platform::EqualsOrdinalIgnoreCase(key, "Version")) {
      parsed.Version = value;
    } else if (Platform::EqualsOrdinalIgnoreCase(key, "Culture")) {
      parsed.Culture = value;
    } else if (Platform::EqualsOrdinalIgnoreCase(key, "PublicKeyToken")) {
      parsed.PublicKeyToken = value;
    }
  }
  return parsed;
}

// "1.0.0.0" as its numbers (a missing part is -1, so "1.0" is not "1.0.0.0"); nullopt when malformed.
std::optional<std::vector<int64_t>> ParseVersion(std::string_view text) {
  std::vector<int64_t> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view part = Trim(text.substr(0, dot));
    int64_t number = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    // An empty part, trailing text, overflow or a sign all reject the whole version: "1..2" and
    // "-1.0" give nullopt. from_chars accepts '-' for a signed type, so the sign is caught by the
    // number < 0 test.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || number < 0) return std::nullopt;
    parts.push_back(number);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Two to four parts are accepted, so "1" and "1.2.3.4.5" give nullopt.
  if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
  parts.resize(4, -1);
  return parts;
}

// "neutral" is the invariant culture.
std::string_view CultureName(std::string_view culture) {
  return Platform::EqualsOrdinalIgnoreCase(culture, "neutral") ? std::string_view("") : culture;
}

// The token's bytes as lower-case hexadecimal; "null" is none.
std::string TokenBytes(std::string_view token) {
  // "null" maps to the empty string, so a wanted "null" equals a missing token, which
  // IsAssemblyMatch reads as "null".
  if (Platform::EqualsOrdinalIgnoreCase(token, "null")) return {};
  std::string lower;
  // Only ASCII letters are lowered, which makes the comparison of hexadecimal tokens
  // case-insensitive.
  for (const char c : token) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// The item class that stands for a module in the skip test: a layout, layout renderer, target or
// filter class (tested in that order) with a non-empty name of that kind, and the kind.
struct NamedItemClass {
  const Platform::TypeInfo* Type = nullptr;
  Factory* Kind = nullptr;
  std::string Name;
};

// Each kind's base class is found by name in the TypeRegistry, and a kind whose base is not
// registered is skipped. Only attributes declared on the class itself count, and the first one
// with a non-empty string argument supplies the name.
std::optional<NamedItemClass> NamedItemClassOf(ConfigurationItemFactory& factory, const Platform::TypeInfo& type) {
  Factory* kinds[] = {&factory.GetLayoutFactory(), &factory.GetLayoutRendererFactory(), &factory.GetTargetFactory(),
                      &factory.GetFilterFactory()};
  for (Factory* kind : kinds) {
    const Platform::TypeInfo* base = Platform::TypeRegistry::Instance().Find(kind->BaseTypeName());
    if (base == nullptr || !type.IsAssignableTo(*base)) continue;
    for (const Platform::Attribute* attribute : type.GetAttributes(kind->AttributeTypeName(), false)) {
      const std::string* name = attribute->Argument(0).TryGet<std::string>();
      if (name != nullptr && !name->empty()) return NamedItemClass{&type, kind, *name};
    }
  }
  return std::nullopt;
}

}  // namespace

AssemblyExtensionLoader::AssemblyExtensionLoader(std::shared_ptr<const Internal::IAppEnvironment> appEnvironment)
    : appEnvironment_(std::move(appEnvironment)) {}

std::shared_ptr<const Internal::IAppEnvironment> AssemblyExtensionLoader::Environment() const {
  // With no environment given, a new wrapper is made on each call.
  if (appEnvironment_) return appEnvironment_;
  return std::make_shared<Internal::AppEnvironmentWrapper>();
}

const Platform::ModuleInfo& AssemblyExtensionLoader::LoadModuleFromPath(const std::string& path) {
  const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
  // A missing path and a directory both count as a missing file.
  if (!status || status->isDirectory) {
    throw Platform::FileNotFoundException(
        Platform::Format("Could not load file or assembly '{0}'. The system cannot find the file specified.", path),
        path);
  }
  // Only a denied permission is reported here; any other access failure is left for dlopen to
  // report.
  if (::access(path.c_str(), R_OK) != 0 && errno == EACCES) {
    throw Platform::UnauthorizedAccessException(Platform::Format("Access to the path '{0}' is denied.", path));
  }
  LoadedModules& loaded = LoadedModules::Instance();
  // One load at a time: a file's module is registered once.
  std::lock_guard lock(loaded.mutex);
  ::dlerror();
  // RTLD_NOW makes unresolved symbols fail the load now rather than at first use; RTLD_LOCAL keeps
  // this file's symbols out of later lookups.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    throw Platform::IOException(Platform::Format("Could not load file or assembly '{0}'. {1}", path,
                                                 error != nullptr ? error : "The file cannot be loaded."));
  }
  if (const auto found = loaded.byHandle.find(handle); found != loaded.byHandle.end()) return *found->second;

  const Platform::ModuleInfo* module = nullptr;
  std::exception_ptr failure;
  try {
    module = ModuleOfHandle(handle, path);
  } catch (...) {
    failure = std::current_exception();
    // An exception that must be rethrown immediately leaves nothing recorded, and the guard
    // releases the lock, so a later call tries the file again.
    if (ExceptionHelper::MustBeRethrownImmediately(failure)) throw;
  }
  if (module == nullptr) {
    // Otherwise the file still gets a module, so the same handle never runs the entry function
    // again; its failure is recorded against that module.
    module = &RegisterUnreadableModule(path, failure);
    loaded.failures.emplace(module, failure);
  }
  loaded.byHandle.emplace(handle, module);
  return *module;
}

void AssemblyExtensionLoader::LoadAssemblyFromPath(ConfigurationItemFactory& factory,
                                                   const std::string& assemblyFileName,
                                                   const std::string& baseDirectory,
                                                   const std::string& itemNamePrefix) {
  std::string path = baseDirectory.empty() ? assemblyFileName
                                           : Internal::PathHelpers::CombinePaths(baseDirectory, assemblyFileName, {});
  // dlopen of a name without "/" would search the system's library path.
  path = Platform::FileSystemAccess::FullPath(path);
  InternalLogger::Info("Loading assembly file: {0}", path);
  const Platform::ModuleInfo& module = LoadModuleFromPath(path);
  LoadAssembly(factory, module, itemNamePrefix);
}

void AssemblyExtensionLoader::LoadAssemblyFromName(ConfigurationItemFactory& factory, const std::string& assemblyName,
                                                   const std::string& itemNamePrefix) {
  if (SkipAlreadyLoadedAssembly(factory, assemblyName, itemNamePrefix)) {
    InternalLogger::Debug("Skipped already loaded assembly name: {0}", assemblyName);
    return;
  }
  InternalLogger::Info("Loading assembly name: {0}{1}", assemblyName,
                       itemNamePrefix.empty() ? std::string() : " (Prefix=" + itemNamePrefix + ")");
  // Held for the whole call because the fallback below asks the same environment for its runtime
  // modules.
  const std::shared_ptr<const Internal::IAppEnvironment> environment = Environment();
  const Platform::ModuleInfo* module = nullptr;
  try {
    module = &LoadModuleByName(assemblyName, *environment);
  } catch (const Platform::FileNotFoundException&) {
    // Only a missing file triggers the search among modules already in the process; any other
    // error propagates unchanged.
    InternalLogger::Trace("Try find '{0}' in current domain", assemblyName);
    for (const Platform::ModuleInfo* candidate : environment->GetAppDomainRuntimeAssemblies()) {
      if (candidate != nullptr && IsAssemblyMatch(assemblyName, candidate->FullName())) {
        module = candidate;
        break;
      }
    }
    if (module == nullptr) {
      InternalLogger::Trace("Haven't found' '{0}' in current domain", assemblyName);
      // Rethrows the original FileNotFoundException.
      throw;
    }
    InternalLogger::Trace("Found '{0}' in current domain", assemblyName);
  }
  LoadAssembly(factory, *module, itemNamePrefix);
}

const Platform::ModuleInfo& AssemblyExtensionLoader::LoadModuleByName(
    const std::string& assemblyName, const Internal::IAppEnvironment& environment) const {
  // Only the simple name is used for the file search: "Inkwell.Foo, Version=1.0" looks for
  // "Inkwell.Foo.so". The version and the other parts matter only in the fallback in
  // LoadAssemblyFromName.
  const std::string_view simpleName = ParseAssemblyName(assemblyName).Name;
  // A module name is a name, never a path.
  if (!simpleName.empty() && simpleName.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos) {
    const std::string fileName = std::string(simpleName) + ".so";
    // The base directory is searched before the library folder, and the first regular file found
    // is loaded.
    for (const std::string& folder : {environment.AppDomainBaseDirectory(), AssemblyHelpers::LibraryFolder()}) {
      if (folder.empty()) continue;
      const std::string path =
          Platform::FileSystemAccess::FullPath(Internal::PathHelpers::CombinePaths(folder, fileName, {}));
      const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
      if (status && status->isRegularFile) return LoadModuleFromPath(path);
    }
  }
  throw Platform::FileNotFoundException(
      Platform::Format("Could not load file or assembly '{0}'. The system cannot find the file specified.",
                       assemblyName),
      assemblyName);
}

void AssemblyExtensionLoader::LoadAssembly(ConfigurationItemFactory& factory, const Platform::ModuleInfo& assembly,
                                           const std::string& itemNamePrefix) {
  AssemblyHelpers::LogAssemblyVersion(assembly);
  InternalLogger::Debug("ScanAssembly('{0}')", assembly.FullName());

  std::vector<const Platform::TypeInfo*> types;
  try {
    // A recorded failure is rethrown into the catch below, so such a module is logged as a warning
    // and contributes no types.
    if (const std::exception_ptr failure = LoadedModules::Instance().FailureOf(assembly)) {
      std::rethrow_exception(failure);
    }
    types.assign(assembly.Types().begin(), assembly.Types().end());
    // A partial load keeps the classes that could be read; the first error is logged together with
    // their count, then every error is logged on its own.
    if (!assembly.LoadErrors().empty()) {
      InternalLogger::Warn(assembly.LoadErrors().front(), "Loaded {0} valid types from Assembly: {1}",
                           static_cast<int32_t>(types.size()), assembly.FullName());
      for (const std::exception_ptr& error : assembly.LoadErrors()) {
        InternalLogger::Warn(error, "Type load exception.");
      }
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Warn(error, "Failed to load types from Assembly: {0}", assembly.FullName());
    types.clear();
  }

  if (&assembly == &Internal::RegisterLibrary()) {
    // The library's own public top-level classes only.
    std::erase_if(types, [](const Platform::TypeInfo* type) {
      // Nested class names contain '+', and these are removed along with every non-class type.
      return type->Category() != Platform::TypeCategory::Class || type->FullName().find('+') != std::string::npos;
    });
  }

  // Each type is handled on its own, so one failing type is logged and the rest are still
  // registered.
  for (const Platform::TypeInfo* type : types) {
    try {
      // Fails now, rather than on every use, for properties equal ignoring case.
      ConfigurationItemFactory::BuildPropertyTable(*type);
      factory.RegisterType(*type, itemNamePrefix);
    } catch (...) {
      ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
        InternalLogger::Error(error, "Failed to add type '{0}'.", type->FullName());
      });
    }
  }
  InternalLogger::Debug("Loading assembly name: {0} succeeded!", assembly.FullName());
}

bool AssemblyExtensionLoader::SkipAlreadyLoadedAssembly(ConfigurationItemFactory& factory,
                                                        const std::string& assemblyName,
                                                        const std::string& itemNamePrefix) const {
  try {
    // Each module holding a class of the registry, with its first named item class.
    std::vector<std::pair<const Platform::ModuleInfo*, std::optional<NamedItemClass>>> modules;
    for (const Platform::TypeInfo* type : factory.ItemTypes()) {
      const Platform::ModuleInfo* module = type->Module();
      if (module == nullptr) continue;
      auto entry = std::find_if(modules.begin(), modules.end(), [&](const auto& item) { return item.first == module; });
      if (entry == modules.end()) {
        modules.emplace_back(module, NamedItemClassOf(factory, *type));
      } else if (!entry->second) {
        entry->second = NamedItemClassOf(factory, *type);
      }
    }
    // With at most one module, such as the library alone, nothing is treated as already loaded.
    if (modules.size() <= 1) return false;
    for (const auto& [module, item] : modules) {
      // The module's simple name is compared with the whole given text, ignoring case.
      if (!item || !Platform::EqualsOrdinalIgnoreCase(module->Name(), assemblyName)) continue;
      // The key the class's alias was registered under.
      ItemCreatorFunction creator;
      // The lookup uses the prefixed key, so a module already registered without a prefix is still
      // loaded when a prefix is asked for.
      if (item->Kind->TryGetItemFactory(Factory::DefinitionKey(item->Name, itemNamePrefix), creator)) {
        return true;
      }
    }
    return false;
  } catch (...) {
    ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Failed checking loading assembly name: {0}", assemblyName);
    });
    return false;
  }
}

void AssemblyExtensionLoader::ScanForAutoLoadExtensions(ConfigurationItemFactory& factory) {
  const std::shared_ptr<const Internal::IAppEnvironment> environment = Environment();
  try {
    // The locations in order, each computed only once the one before it has been searched.
    std::vector<std::string> locations;
    // Index 0 is the library folder, 1 the entry module's location and 2 the base directory. A
    // location that is empty after trimming separators, or equal (ignoring case) to an earlier
    // one, comes back empty and is skipped.
    const auto nextLocation = [&](int index) -> std::string {
      std::string location;
      std::string_view message;
      if (index == 0) {
        location = AssemblyHelpers::LibraryFolder();
        message = "Auto loading based on Inkwell-Assembly found location: {0}";
      } else if (index == 1) {
        location = environment->EntryAssemblyLocation();
        message = "Auto loading based on GetEntryAssembly-Assembly found location: {0}";
      } else {
        location = environment->AppDomainBaseDirectory();
        message = "Auto loading based on AppDomain-BaseDirectory found location: {0}";
      }
      location = std::string(Internal::PathHelpers::TrimDirectorySeparators(location));
      InternalLogger::Debug(message, location);
      if (location.empty()) return {};
      for (const std::string& earlier : locations) {
        if (Platform::EqualsOrdinalIgnoreCase(earlier, location)) return {};
      }
      locations.push_back(location);
      return location;
    };

    std::string chosen;
    std::vector<std::string> files;
    for (int index = 0; index < 3; ++index) {
      const std::string location = nextLocation(index);
      if (location.empty()) continue;
      // The first non-empty location is reported even when it holds no files; the search stops at
      // the first location that lists any. For example, an empty library folder followed by an
      // entry location holding two files loads those two.
      if (chosen.empty()) chosen = location;
      files = GetInkwellExtensionFiles(location);
      if (!files.empty()) {
        chosen = location;
        break;
      }
    }
    InternalLogger::Debug("Start auto loading, location: {0}", chosen);

    const Platform::ModuleInfo& library = Internal::RegisterLibrary();
    // Seeded with the library's own name so that the library is never scanned a second time below.
    NameSet loaded{library.FullName()};
    for (const std::string& file : files) {
      try {
        InternalLogger::Info("Loading assembly file: {0}", file);
        const Platform::ModuleInfo& module = LoadModuleFromPath(file);
        LoadAssembly(factory, module, {});
        loaded.insert(module.FullName());
      } catch (...) {
        ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
          InternalLogger::Warn(error, "Auto loading assembly file: {0} failed! Skipping this file.", file);
        });
      }
    }

    loaded.insert(library.FullName());
    for (const Platform::ModuleInfo* module : environment->GetAppDomainRuntimeAssemblies()) {
      if (module == nullptr) continue;
      const std::string& fullName = module->FullName();
      // Covers "Inkwell." modules that are present in the process but were not loaded from a file
      // above.
      if (fullName.size() > 4 && Platform::StartsWithIgnoreCase(fullName, "Inkwell.") && !loaded.contains(fullName)) {
        LoadAssembly(factory, *module, {});
      }
      // Tested for every runtime module, whether or not it was scanned.
      if (IncludeAsHiddenAssembly(fullName)) Internal::CallSiteInformation::AddCallSiteHiddenAssembly(module);
    }
  } catch (const Platform::UnauthorizedAccessException&) {
    ExceptionHelper::HandleCaught(nullptr, [](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Seems that we do not have permission");
    });
  }
  InternalLogger::Debug("Auto loading done");
}

std::vector<std::string> AssemblyExtensionLoader::GetInkwellExtensionFiles(const std::string& location) {
  InternalLogger::Debug("Search for auto loading files in location: {0}", location);
  if (location.empty()) return {};
  std::vector<std::string> names;
  try {
    names = Platform::FileSystemAccess::Current()->ListFiles(location, kExtensionFilePattern);
  } catch (const Platform::DirectoryNotFoundException&) {
    ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Skipping auto loading location because assembly directory does not exist: {0}",
                           location);
    });
    return {};
  } catch (const Platform::UnauthorizedAccessException&) {
    ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Skipping auto loading location because access not allowed to assembly directory: {0}",
                           location);
    });
    return {};
  }
  std::vector<std::string> files;
  for (const std::string& name : names) {
    const bool skipped = std::any_of(std::begin(kSkippedFileNames), std::end(kSkippedFileNames),
                                     [&](std::string_view skip) { return Platform::EqualsOrdinalIgnoreCase(name, skip); });
    if (!skipped) files.push_back(Internal::PathHelpers::CombinePaths(location, name, {}));
  }
  return files;
}

bool AssemblyExtensionLoader::IsAssemblyMatch(std::string_view expected, std::string_view candidate) {
  const AssemblyName wanted = ParseAssemblyName(expected);
  const AssemblyName actual = ParseAssemblyName(candidate);
  // Simple names must match exactly, including case.
  if (wanted.Name != actual.Name) return false;
  if (wanted.Version) {
    if (!actual.Version) return false;
    const auto wantedVersion = ParseVersion(*wanted.Version);
    const auto actualVersion = ParseVersion(*actual.Version);
    if (wantedVersion && actualVersion ? *wantedVersion != *actualVersion : *wanted.Version != *actual.Version) {
      return false;
    }
  }
  // A candidate without a culture counts as neutral, and "neutral" matches an empty culture.
  if (wanted.Culture &&
      !Platform::EqualsOrdinalIgnoreCase(CultureName(*wanted.Culture), CultureName(actual.Culture.value_or("neutral")))) {
    return false;
  }
  // A candidate without a token counts as "null", and tokens are compared ignoring case.
  if (wanted.PublicKeyToken && TokenBytes(*wanted.PublicKeyToken) != TokenBytes(actual.PublicKeyToken.value_or("null"))) {
    return false;
  }
  return true;
}

bool AssemblyExtensionLoader::IncludeAsHiddenAssembly(std::string_view fullName) {
  return std::any_of(std::begin(kHiddenAssemblyPrefixes), std::end(kHiddenAssemblyPrefixes),
                     [&](std::string_view prefix) { return Platform::StartsWithIgnoreCase(fullName, prefix); });
}

}  // namespace Inkwell::Config
