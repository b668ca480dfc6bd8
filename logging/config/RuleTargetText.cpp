/*
 * Gives the text a rule writes for a target: its name, or its ToString form when the name is
 * empty.
 */
#include "logging/config/RuleTargetText.h"

#include "logging/targets/Target.h"

namespace Inkwell::Config {

std::string RuleTargetText(const Targets::Target& target) {
  std::string name(target.Name());
  return name.empty() ? target.ToString() : name;
}

}  // namespace Inkwell::Config
