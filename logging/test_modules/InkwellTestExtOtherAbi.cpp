// Extension module built for another extension ABI: its entry answers a module with the next ABI
// number whatever the host asks, and registering it would fail the test.
#include <cstdlib>

#include "logging/config/ExtensionModule.h"

namespace TestExtOtherAbi {

const Platform::ModuleInfo& Register() { std::abort(); }

}  // namespace TestExtOtherAbi

extern "C" __attribute__((visibility("default"))) const Inkwell::ExtensionModule* InkwellExtensionModule(uint32_t) {
  static const Inkwell::ExtensionModule module{Inkwell::kExtensionModuleAbiVersion + 1, "Inkwell.TestExtOtherAbi",
                                               &TestExtOtherAbi::Register};
  return &module;
}
