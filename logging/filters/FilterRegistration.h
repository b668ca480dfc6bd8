// Describes the filters to the type registry; the library's registration
// (internal/LibraryRegistration.cpp) calls it once, after the filter base and the conditions.
//
//   "Inkwell.Filters.LayoutBasedFilter"     abstract; option Layout
//   "Inkwell.Filters.ConditionBasedFilter"  "when": Condition (Action from the base)
//   "Inkwell.Filters.WhenContainsFilter"    "whenContains": Substring, IgnoreCase
//   "Inkwell.Filters.WhenNotContainsFilter" "whenNotContains": Substring, IgnoreCase
//   "Inkwell.Filters.WhenEqualFilter"       "whenEqual": CompareTo, IgnoreCase
//   "Inkwell.Filters.WhenNotEqualFilter"    "whenNotEqual": CompareTo, IgnoreCase
//   "Inkwell.Filters.WhenRepeatedFilter"    "whenRepeated": TimeoutSeconds, MaxLength, IncludeFirst,
//                                           MaxFilterCacheSize, DefaultFilterCacheSize,
//                                           FilterCountPropertyName, FilterCountMessageAppendFormat,
//                                           OptimizeBufferReuse, OptimizeBufferDefaultLength
//
// The registered names of the built-in item tables bind to these classes, so every option is set
// by name from configuration text.
#pragma once

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Filters {

void DescribeFilters(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Filters
