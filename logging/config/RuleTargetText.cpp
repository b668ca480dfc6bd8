#include "logging/config/RuleTargetText.h"

#if __has_include("logging/targets/Target.h")
#include "logging/targets/Target.h"
#define INKWELL_HAS_TARGET_BASE 1
#endif

namespace Inkwell::Config {

#ifdef INKWELL_HAS_TARGET_BASE
std::string RuleTargetText(const Targets::Target& target) {
  std::string name(target.Name());
  return name.empty() ? target.ToString() : name;
}
#else
// Without the target base no target object can exist, so no rule holds one and this is never
// called; the definition above takes over once logging/targets/Target.h is built.
std::string RuleTargetText(const Targets::Target&) { return {}; }
#endif

}  // namespace Inkwell::Config
