// Describes to the type registry the renderers of where and in what a call runs: call site and
// stack trace, environment, process and thread facts, configuration variables and the scope
// context. The library's registration (internal/LibraryRegistration.cpp) calls it once.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Layouts {

void DescribeContextRenderers(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Layouts
