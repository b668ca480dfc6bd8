// ConditionBasedFilter ("when"): gives Action when its condition evaluates to the boolean true,
// otherwise its default result.
//
// Condition defaults to the null literal, so an unconfigured filter never gives Action. The default
// result is Neutral and is set from code only (a wrapper that drops events for which its condition
// does not hold builds its own filter with Ignore). A condition that fails to evaluate raises
// ConditionEvaluationException out of Check; the write path turns that into Ignore for the event.
//
// NoFilterConfigured() is one shared filter with the null condition that other components hold as
// the marker "no filter set yet"; never configure it.
//
// Threads: stateless per event. Condition and the default result are held in published slots /
// atomics, so a change while other threads check is safe.
//
// Example:
//   auto filter = std::make_shared<ConditionBasedFilter>();
//   filter->SetCondition(Conditions::ConditionParser::ParseExpression("level >= LogLevel.Warn"));
//   filter->SetAction(FilterResult::Ignore);
#pragma once

#include <atomic>
#include <memory>

#include "logging/conditions/ConditionExpression.h"
#include "logging/filters/Filter.h"
#include "logging/internal/PublishedPointer.h"

namespace Inkwell::Filters {

class ConditionBasedFilter : public Filter {
 public:
  ConditionBasedFilter();

  // The shared marker filter (null condition, default settings).
  static const std::shared_ptr<ConditionBasedFilter>& NoFilterConfigured();

  std::shared_ptr<Conditions::ConditionExpression> Condition() const { return condition_.Load(); }
  // A null condition restores the null literal.
  void SetCondition(std::shared_ptr<Conditions::ConditionExpression> condition);

  // The result when the condition does not give the boolean true.
  FilterResult DefaultFilterResult() const noexcept { return defaultResult_.load(std::memory_order_relaxed); }
  void SetDefaultFilterResult(FilterResult result) noexcept { defaultResult_.store(result, std::memory_order_relaxed); }

 protected:
  FilterResult Check(const LogEventInfo& logEvent) override;

 private:
  Internal::PublishedPointer<Conditions::ConditionExpression> condition_;
  std::atomic<FilterResult> defaultResult_{FilterResult::Neutral};
};

}  // namespace Inkwell::Filters
