// Extension module "Inkwell.TestExt", loaded by the extension loader's tests: a target that keeps
// the lines it writes, a layout renderer and a condition method.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/config/ExtensionModule.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/targets/TargetWithLayout.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace TestExt {

// Keeps each event's rendered line; "Lines" gives them joined by "\n".
class MemoryTarget final : public Inkwell::Targets::TargetWithLayout {
 public:
  // Takes the lock so that lines appended concurrently by Write are read consistently.
  std::string Lines() const {
    std::lock_guard lock(mutex_);
    std::string joined;
    // The separator goes only before the second and later lines: three lines give "a\nb\nc", and
    // no lines give "".
    for (const std::string& line : lines_) joined += (joined.empty() ? "" : "\n") + line;
    return joined;
  }

 protected:
  void Write(const Inkwell::LogEventInfo& logEvent) override {
    // Rendering happens before the lock is taken, so the lock covers only the push_back.
    std::string line = RenderLogEvent(Layout(), logEvent);
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

 private:
  // Mutable so that the const Lines can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// "${testext-shout}": the formatted message with ASCII letters in upper case.
class ShoutLayoutRenderer final : public Inkwell::LayoutRenderers::LayoutRenderer {
 protected:
  void Append(std::string& builder, const Inkwell::LogEventInfo& logEvent) override {
    // Only bytes 'a' to 'z' are shifted; digits, punctuation and non-ASCII bytes pass through, so
    // "hi 1!" becomes "HI 1!".
    for (const char c : logEvent.FormattedMessage()) builder += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
};

// Holds only static methods; the attributes given at registration expose IsLoud to conditions as
// testext-isloud.
class ConditionMethods final : public Platform::Object {
 public:
  // testext-isloud(text): whether the text ends with "!".
  static bool IsLoud(std::string text) { return text.ends_with('!'); }
};

const Platform::ModuleInfo& Register() {
  // The function-local static is set up once by the lambda, so later calls return the same
  // ModuleInfo without registering again.
  static const Platform::ModuleInfo& module = []() -> const Platform::ModuleInfo& {
    Platform::ModuleBuilder builder("Inkwell.TestExt", "1.2.3.4");
    builder.NamespacePrefix("TestExt::").LocationOf(&Register).InformationalVersion("1.2.3-test");
    // The target attribute is given by its type name as a string. Lines is exposed read-only with
    // no setter.
    builder.Class<MemoryTarget>("TestExt.MemoryTarget")
        .Base<Inkwell::Targets::TargetWithLayout>()
        .Attribute("Inkwell.Targets.TargetAttribute", {"TestExtMemory"})
        .ReadOnly("Lines", &MemoryTarget::Lines);
    builder.Class<ShoutLayoutRenderer>("TestExt.ShoutLayoutRenderer")
        .Base<Inkwell::LayoutRenderers::LayoutRenderer>()
        .Attribute(std::string(Inkwell::LayoutRenderers::kRendererNameAttribute), {"testext-shout"});
    builder.Class<ConditionMethods>("TestExt.ConditionMethods")
        .Base<Platform::Object>()
        .Attribute("Inkwell.Conditions.ConditionMethodsAttribute")
        .StaticMethod("IsLoud", &ConditionMethods::IsLoud, {{"text"}},
                      {Platform::Attribute("Inkwell.Conditions.ConditionMethodAttribute", {"testext-isloud"})});
    return Platform::TypeRegistry::Instance().Register(std::move(builder));
  }();
  return module;
}

}  // namespace TestExt

// Ties the module name to Register so the extension loader can obtain the module's ModuleInfo.
INKWELL_EXTENSION_MODULE("Inkwell.TestExt", TestExt::Register)
