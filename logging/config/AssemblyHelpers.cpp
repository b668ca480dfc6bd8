/*
 * Locates the library's own file by asking the dynamic linker which object holds one of the
 * library's functions. When that is the nameless main program, it falls back to the process path.
 * LibraryFolder derives a resolved folder from that file, GetAssemblyFileLocation applies the same
 * rule to the library's module while other modules report their stored location, and
 * LogAssemblyVersion writes one info record per module.
 */
#include "logging/config/AssemblyHelpers.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Environment.h"

namespace Inkwell::Config {

std::string AssemblyHelpers::LibraryFileLocation() {
  Dl_info info{};
  link_map* map = nullptr;
  const void* address = reinterpret_cast<const void*>(&Internal::RegisterLibrary);
  // The main program's link-map entry has an empty name, so only a named entry counts as a
  // separate shared object.
  if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 && map != nullptr &&
      map->l_name != nullptr && map->l_name[0] != '\0' && info.dli_fname != nullptr) {
    return info.dli_fname;  // a shared object of its own
  }
  // The main program (its link map has no name).
  return Platform::Environment::ProcessPath();
}

std::string AssemblyHelpers::LibraryFolder() {
  const std::string file = LibraryFileLocation();
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  // A file directly under the root, such as "/x.so", gives the folder "/".
  std::string folder = slash == 0 ? std::string("/") : file.substr(0, slash);
  // realpath resolves links and relative parts; if it fails, the unresolved folder is kept.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
  if (resolved) folder = resolved.get();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string AssemblyHelpers::GetAssemblyFileLocation(const Platform::ModuleInfo* module) {
  if (module == nullptr) return {};
  // The library's module is compared by address, so its location always comes from the dynamic
  // linker rather than from the module.
  if (module == &Internal::RegisterLibrary()) return LibraryFileLocation();
  return module->Location();
}

void AssemblyHelpers::LogAssemblyVersion(const Platform::ModuleInfo& module) {
  // Returns early when info records are off, so the version properties are not read for nothing.
  if (!InternalLogger::IsInfoEnabled()) return;
  try {
    InternalLogger::Info("{0}. File version: {1}. Product version: {2}. GlobalAssemblyCache: {3}", module.FullName(),
                         module.FileVersion(), module.InformationalVersion(), false);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Errors the exception policy marks as fatal propagate; any other error is logged and the load
    // continues.
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "Error logging version of assembly {0}.", module.FullName());
  }
}

}  // namespace Inkwell::Config
