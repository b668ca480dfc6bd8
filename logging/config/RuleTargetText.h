// The text a rule's ToString writes for one of its targets: the target's Name, or its text form
// (ToString) when the name is empty. Kept apart from LoggingRule, which only forward-declares the
// target base; defined in RuleTargetText.cpp, which includes the target base where it is built.
#pragma once

#include <string>

namespace Inkwell::Targets {
class Target;
}

namespace Inkwell::Config {

std::string RuleTargetText(const Targets::Target& target);

}  // namespace Inkwell::Config
