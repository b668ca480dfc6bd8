// Extension module "Inkwell.TestExt2", loaded by the extension loader's tests: one layout
// renderer.
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/config/ExtensionModule.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace TestExt2 {

// "${testext2-mark}": "[ext2]".
class MarkLayoutRenderer final : public Inkwell::LayoutRenderers::LayoutRenderer {
 protected:
  // Ignores the event and appends the fixed text after whatever the builder already holds.
  void Append(std::string& builder, const Inkwell::LogEventInfo&) override { builder += "[ext2]"; }
};

const Platform::ModuleInfo& Register() {
  // The function-local static runs this lambda only on the first call, so the module is built and
  // registered once and every later call returns the same ModuleInfo.
  static const Platform::ModuleInfo& module = []() -> const Platform::ModuleInfo& {
    Platform::ModuleBuilder builder("Inkwell.TestExt2", "2.0.0.0");
    builder.NamespacePrefix("TestExt2::").LocationOf(&Register);
    // The renderer name attribute "testext2-mark" is the name written inside ${...} in a layout.
    builder.Class<MarkLayoutRenderer>("TestExt2.MarkLayoutRenderer")
        .Base<Inkwell::LayoutRenderers::LayoutRenderer>()
        .Attribute(std::string(Inkwell::LayoutRenderers::kRendererNameAttribute), {"testext2-mark"});
    // The builder is moved into the registry and must not be used after this.
    return Platform::TypeRegistry::Instance().Register(std::move(builder));
  }();
  return module;
}

}  // namespace TestExt2

INKWELL_EXTENSION_MODULE("Inkwell.TestExt2", TestExt2::Register)
