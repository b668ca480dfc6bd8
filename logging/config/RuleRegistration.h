// Describes the logging rule and the filter base to the type registry; the library's registration
// (internal/LibraryRegistration.cpp) calls it once.
//
//   "Inkwell.Filters.FilterResult"   declared enumeration (options set from text)
//   "Inkwell.Filters.Filter"         abstract base of the filter kind; option Action
//   "Inkwell.Config.LoggingRule"     a configuration item with a public parameterless constructor,
//                                    so rule elements have their options set by name
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Config {

void DescribeRulesAndFilters(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Config
