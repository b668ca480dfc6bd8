// Describes the layouts and layout renderers to the type registry. The library's registration
// (internal/LibraryRegistration.cpp) calls each Describe function once; each family of renderers
// keeps its own function next to its classes.
//
// A renderer class carries its registered names as the arguments of kRendererNameAttribute (the
// first is its primary name, used by ToString), its traits as argument-less attributes named by
// Layouts::LayoutTraits, and its options as properties in the order they are documented. Item-valued
// children (Inner, nested layouts) are properties of layout type, which the object graph scan
// follows.
#pragma once

#include <string_view>

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::LayoutRenderers {

inline constexpr std::string_view kRendererNameAttribute = "Inkwell.LayoutRenderers.LayoutRendererAttribute";

}  // namespace Inkwell::LayoutRenderers

namespace Inkwell::Layouts {

inline constexpr std::string_view kLayoutNameAttribute = "Inkwell.Layouts.LayoutAttribute";

// Layout, SimpleLayout, LayoutRenderer, the literal renderers and the wrapper base.
void DescribeLayoutBases(Platform::ModuleBuilder& module);
void DescribeTextWrappers(Platform::ModuleBuilder& module);
void DescribeExceptionRenderers(Platform::ModuleBuilder& module);
// The date, time, counter, message, level and logger renderers.
void DescribeDateAndMessageRenderers(Platform::ModuleBuilder& module);
// Typed layouts, ValueTypeLayoutInfo, CompoundLayout and LayoutWithHeaderAndFooter.
void DescribeTypedAndCompoundLayouts(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Layouts
