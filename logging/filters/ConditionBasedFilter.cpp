/*
 * Evaluates the stored condition for each event and maps only a boolean true to Action, everything
 * else to the default result.
 */
#include "logging/filters/ConditionBasedFilter.h"

#include <utility>

namespace Inkwell::Filters {

ConditionBasedFilter::ConditionBasedFilter() : condition_(Conditions::ConditionLiteralExpression::Null()) {}

const std::shared_ptr<ConditionBasedFilter>& ConditionBasedFilter::NoFilterConfigured() {
  // Allocated once and never deleted, so every caller gets the same pointer and it survives static
  // destruction at exit.
  static const auto* marker = new std::shared_ptr<ConditionBasedFilter>(std::make_shared<ConditionBasedFilter>());
  return *marker;
}

void ConditionBasedFilter::SetCondition(std::shared_ptr<Conditions::ConditionExpression> condition) {
  // Keeps Check from ever loading a null condition.
  if (!condition) condition = Conditions::ConditionLiteralExpression::Null();
  condition_.Store(std::move(condition));
}

FilterResult ConditionBasedFilter::Check(const LogEventInfo& logEvent) {
  const Platform::Value result = condition_.Load()->Evaluate(logEvent);
  const bool* answer = result.TryGet<bool>();
  return answer != nullptr && *answer ? Action() : DefaultFilterResult();
}

}  // namespace Inkwell::Filters
