// AssemblyHelpers: where a module's code lives, and the version line the extension loader writes
// for each module it loads.
//
// The library's own file is found from the code: dladdr of a library function. While the library
// is linked into the executable (as it always is here), that file is the executable, whose path is
// Environment::ProcessPath() (so TestSupport::FakeEnvironment pins it); dladdr would name the main
// program only as it was started.
#pragma once

#include <string>

#include "platform/ModuleInfo.h"

namespace Inkwell::Config {

class AssemblyHelpers {
 public:
  AssemblyHelpers() = delete;

  // The file holding the logging library's code: the executable's path while the library is
  // linked into it, else the shared object's path. "" when unknown.
  static std::string LibraryFileLocation();
  // The folder of LibraryFileLocation() with links resolved (realpath; unchanged when that fails),
  // without a trailing "/". "" when unknown.
  static std::string LibraryFolder();
  // The module's file: LibraryFileLocation() for the logging library's module, else the module's
  // Location(). "" for null.
  static std::string GetAssemblyFileLocation(const Platform::ModuleInfo* module);
  // When the internal log writes Info: "<full name>. File version: <file version>. Product
  // version: <informational version>. GlobalAssemblyCache: False". A failure is written at Error,
  // "Error logging version of assembly <full name>.".
  static void LogAssemblyVersion(const Platform::ModuleInfo& module);
};

}  // namespace Inkwell::Config
