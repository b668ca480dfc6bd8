// Describes the event-property and context renderers (event-properties, all-event-properties, gdc,
// install-context, db-null) and the conditional, caching and value wrappers (cached, when,
// whenEmpty, onexception, onhasproperties, norawvalue, Object-Path) to the type registry; the
// library's registration calls it once.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Layouts {

void DescribePropertyRenderersAndWrappers(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Layouts
