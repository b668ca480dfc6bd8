/*
 * Puts a filter in front of the wrapped target: each event is judged by the current filter,
 * rejected events are completed here, and the rest go on. SetCondition builds a condition filter
 * whose matching action is Neutral and whose default is Ignore. As a result, events for which the
 * condition does not hold are dropped.
 */
#include "logging/targets/wrappers/FilteringTargetWrapper.h"

#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/filters/ConditionBasedFilter.h"
#include "logging/filters/FilterResult.h"

namespace Inkwell::Targets::Wrappers {

// Starts with the shared "no filter" marker, which InitializeTarget rejects until a filter or
// condition is set.
FilteringTargetWrapper::FilteringTargetWrapper() : filter_(Filters::ConditionBasedFilter::NoFilterConfigured()) {}

FilteringTargetWrapper::FilteringTargetWrapper(std::shared_ptr<Target> wrappedTarget,
                                               std::shared_ptr<Conditions::ConditionExpression> condition)
    : FilteringTargetWrapper() {
  SetWrappedTarget(std::move(wrappedTarget));
  SetCondition(std::move(condition));
}

FilteringTargetWrapper::~FilteringTargetWrapper() = default;

std::shared_ptr<Conditions::ConditionExpression> FilteringTargetWrapper::Condition() const {
  // Returns null for any filter that is not a condition filter, including one set through
  // SetFilter.
  const auto filter = std::dynamic_pointer_cast<Filters::ConditionBasedFilter>(Filter());
  return filter ? filter->Condition() : nullptr;
}

void FilteringTargetWrapper::SetCondition(std::shared_ptr<Conditions::ConditionExpression> condition) {
  if (!condition) {
    SetFilter(Filters::ConditionBasedFilter::NoFilterConfigured());
    return;
  }
  auto filter = std::make_shared<Filters::ConditionBasedFilter>();
  filter->SetCondition(std::move(condition));
  filter->SetAction(Filters::FilterResult::Neutral);
  filter->SetDefaultFilterResult(Filters::FilterResult::Ignore);
  SetFilter(std::move(filter));
}

void FilteringTargetWrapper::InitializeTarget() {
  const std::shared_ptr<Filters::Filter> filter = Filter();
  // The marker is recognised by pointer identity with the shared instance.
  if (!filter || filter == Filters::ConditionBasedFilter::NoFilterConfigured()) {
    throw InkwellConfigurationException(
        "FilteringTargetWrapper Filter-property must be assigned. Filter LogEvents using blank Filter not supported.");
  }
  WrapperTargetBase::InitializeTarget();
}

bool FilteringTargetWrapper::ShouldLogEvent(const AsyncLogEventInfo& logEvent, Filters::Filter& filter) {
  const Filters::FilterResult result = filter.GetFilterResult(*logEvent.LogEvent());
  // Neutral and every other result let the event pass.
  if (result == Filters::FilterResult::Ignore || result == Filters::FilterResult::IgnoreFinal) {
    logEvent.Continuation()(nullptr);
    return false;
  }
  return true;
}

void FilteringTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  if (ShouldLogEvent(logEvent, *Filter())) WrappedTarget()->WriteAsyncLogEvent(logEvent);
}

void FilteringTargetWrapper::Write(std::vector<AsyncLogEventInfo>& logEvents) {
  // The filter is loaded once, so the whole batch is judged by one filter even if it is replaced
  // meanwhile.
  const std::shared_ptr<Filters::Filter> filter = Filter();
  std::vector<AsyncLogEventInfo> passing;
  passing.reserve(logEvents.size());
  for (const AsyncLogEventInfo& logEvent : logEvents) {
    if (ShouldLogEvent(logEvent, *filter)) passing.push_back(logEvent);
  }
  // When every event was rejected, the wrapped target gets no call; each rejected event was
  // already completed.
  if (!passing.empty()) WrappedTarget()->WriteAsyncLogEvents(passing);
}

}  // namespace Inkwell::Targets::Wrappers
