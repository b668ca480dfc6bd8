/*
 * Decides whether a qualified function name starts with one of the module's non-empty namespace
 * prefixes, and finds the file holding a code address, falling back to the process path.
 */
#include "platform/ModuleInfo.h"

#include <dlfcn.h>

#include "platform/Environment.h"

namespace Platform {

bool ModuleInfo::OwnsFunction(std::string_view qualifiedName) const noexcept {
  for (const std::string& prefix : prefixes_) {
    if (!prefix.empty() && qualifiedName.starts_with(prefix)) return true;
  }
  return false;
}

std::string ModuleInfo::LocationOf(const void* address) {
  Dl_info info{};
  // A null address, a dladdr failure, or a relative or missing file name all fall back to the
  // process path.
  if (address != nullptr && ::dladdr(address, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/') {
    return info.dli_fname;
  }
  return Environment::ProcessPath();
}

}  // namespace Platform
