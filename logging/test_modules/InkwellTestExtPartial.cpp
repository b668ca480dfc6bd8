// Extension module "Inkwell.TestExtPartial", loaded by the extension loader's tests: one class
// failed to be described (a load error), a target that registers, and a target whose properties
// clash ignoring case, which the item registry refuses.
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/config/ExtensionModule.h"
#include "logging/targets/Target.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace TestExtPartial {

class GoodTarget final : public Inkwell::Targets::Target {};

class ClashingTarget final : public Inkwell::Targets::Target {
 public:
  int first = 0;
  int second = 0;
};

const Platform::ModuleInfo& Register() {
  static const Platform::ModuleInfo& module = []() -> const Platform::ModuleInfo& {
    Platform::ModuleBuilder builder("Inkwell.TestExtPartial", "1.0.0.0");
    builder.NamespacePrefix("TestExtPartial::").LocationOf(&Register);
    builder.LoadError(std::make_exception_ptr(Platform::TypeLoadException("Could not load type 'TestExtPartial.Lost'.")));
    builder.Class<GoodTarget>("TestExtPartial.GoodTarget")
        .Base<Inkwell::Targets::Target>()
        .Attribute("Inkwell.Targets.TargetAttribute", {"PartialGood"});
    builder.Class<ClashingTarget>("TestExtPartial.ClashingTarget")
        .Base<Inkwell::Targets::Target>()
        .Attribute("Inkwell.Targets.TargetAttribute", {"PartialClash"})
        .Property("Value", &ClashingTarget::first)
        .Property("value", &ClashingTarget::second);
    return Platform::TypeRegistry::Instance().Register(std::move(builder));
  }();
  return module;
}

}  // namespace TestExtPartial

INKWELL_EXTENSION_MODULE("Inkwell.TestExtPartial", TestExtPartial::Register)
