/*
 * Registers the filter classes with a module builder under their full names, each with its base
 * class and named properties, so configuration can create filters and set them by property name.
 * Getters and setters are either lambdas or member pointers. LayoutBasedFilter is described first
 * and marked abstract. The condition filter and the repeat filter follow. The four text-comparison
 * filters share one helper, because they differ only in class name, the name of their text
 * property and its accessors.
 */
#include "logging/filters/FilterRegistration.h"

#include <memory>
#include <string>

#include "logging/conditions/ConditionExpression.h"
#include "logging/filters/ConditionBasedFilter.h"
#include "logging/filters/Filter.h"
#include "logging/filters/LayoutBasedFilter.h"
#include "logging/filters/WhenRepeatedFilter.h"
#include "logging/filters/WhenTextFilters.h"
#include "logging/layouts/Layout.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Filters {

namespace {

// Substring / CompareTo and IgnoreCase of a text-comparison filter.
template <typename F>
void DescribeTextFilter(Platform::ModuleBuilder& module, const char* name, const char* textOption,
                        const std::string& (F::*get)() const, void (F::*set)(std::string)) {
  // `.template` is required because Class<F> depends on the template parameter F; the lambdas copy
  // the member pointers and call them with .*, so one helper serves any class with these accessor
  // shapes.
  module.Class<F>(name)
      .template Base<LayoutBasedFilter>()
      .Property(
          textOption, [get](const F& filter) { return (filter.*get)(); },
          [set](F& filter, std::string value) { (filter.*set)(std::move(value)); })
      .Property(
          "IgnoreCase", [](const F& filter) { return filter.IgnoreCase(); },
          [](F& filter, bool value) { filter.SetIgnoreCase(value); });
}

}  // namespace

void DescribeFilters(Platform::ModuleBuilder& module) {
  using ConditionPtr = std::shared_ptr<Conditions::ConditionExpression>;
  using LayoutPtr = std::shared_ptr<Layouts::Layout>;

  // Described first; the text and repeat filters below name it as their base.
  module.Class<LayoutBasedFilter>("Inkwell.Filters.LayoutBasedFilter")
      .Base<Filter>()
      .Abstract()
      .Property(
          "Layout", [](const LayoutBasedFilter& filter) { return filter.Layout(); },
          [](LayoutBasedFilter& filter, LayoutPtr layout) { filter.SetLayout(std::move(layout)); });

  // A null condition from configuration reaches SetCondition, which stores the null literal
  // instead, so Check never gets a null pointer.
  module.Class<ConditionBasedFilter>("Inkwell.Filters.ConditionBasedFilter")
      .Base<Filter>()
      .Property(
          "Condition", [](const ConditionBasedFilter& filter) { return filter.Condition(); },
          [](ConditionBasedFilter& filter, ConditionPtr condition) { filter.SetCondition(std::move(condition)); });

  // The contains filters expose their text as Substring and the equality filters as CompareTo; all
  // four also get IgnoreCase.
  DescribeTextFilter<WhenContainsFilter>(module, "Inkwell.Filters.WhenContainsFilter", "Substring",
                                         &WhenContainsFilter::Substring, &WhenContainsFilter::SetSubstring);
  DescribeTextFilter<WhenNotContainsFilter>(module, "Inkwell.Filters.WhenNotContainsFilter", "Substring",
                                            &WhenNotContainsFilter::Substring, &WhenNotContainsFilter::SetSubstring);
  DescribeTextFilter<WhenEqualFilter>(module, "Inkwell.Filters.WhenEqualFilter", "CompareTo",
                                      &WhenEqualFilter::CompareTo, &WhenEqualFilter::SetCompareTo);
  DescribeTextFilter<WhenNotEqualFilter>(module, "Inkwell.Filters.WhenNotEqualFilter", "CompareTo",
                                         &WhenNotEqualFilter::CompareTo, &WhenNotEqualFilter::SetCompareTo);

  using Repeated = WhenRepeatedFilter;
  // Unlike the helper, these properties bind the getter and setter member pointers directly, with
  // no lambdas.
  module.Class<Repeated>("Inkwell.Filters.WhenRepeatedFilter")
      .Base<LayoutBasedFilter>()
      .Property("TimeoutSeconds", &Repeated::TimeoutSeconds, &Repeated::SetTimeoutSeconds)
      .Property("MaxLength", &Repeated::MaxLength, &Repeated::SetMaxLength)
      .Property("IncludeFirst", &Repeated::IncludeFirst, &Repeated::SetIncludeFirst)
      .Property("MaxFilterCacheSize", &Repeated::MaxFilterCacheSize, &Repeated::SetMaxFilterCacheSize)
      .Property("DefaultFilterCacheSize", &Repeated::DefaultFilterCacheSize, &Repeated::SetDefaultFilterCacheSize)
      .Property("FilterCountPropertyName", &Repeated::FilterCountPropertyName, &Repeated::SetFilterCountPropertyName)
      .Property("FilterCountMessageAppendFormat", &Repeated::FilterCountMessageAppendFormat,
                &Repeated::SetFilterCountMessageAppendFormat)
      .Property("OptimizeBufferReuse", &Repeated::OptimizeBufferReuse, &Repeated::SetOptimizeBufferReuse)
      .Property("OptimizeBufferDefaultLength", &Repeated::OptimizeBufferDefaultLength,
                &Repeated::SetOptimizeBufferDefaultLength);
}

}  // namespace Inkwell::Filters
