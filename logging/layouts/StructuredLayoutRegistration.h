// Describes the structured layouts (CSV, JSON, XML) and their nested items to the type registry.
// The library's registration (internal/LibraryRegistration.cpp) calls it once.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Layouts {

void DescribeStructuredLayouts(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Layouts
