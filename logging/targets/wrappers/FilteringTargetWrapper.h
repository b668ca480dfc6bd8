// FilteringTargetWrapper ("FilteringWrapper"): passes on only the events its filter does not
// ignore. Setting Condition makes the filter a condition filter that gives Neutral when the
// condition holds and Ignore otherwise; a null condition restores the shared "no filter" marker.
// Initialisation fails without a real filter ("FilteringTargetWrapper Filter-property must be
// assigned. Filter LogEvents using blank Filter not supported."). A rejected event (Ignore,
// IgnoreFinal) completes at once with no error; a list keeps its passing events in order and goes on
// as one list.
#pragma once

#include <memory>
#include <vector>

#include "logging/conditions/ConditionExpression.h"
#include "logging/filters/Filter.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class FilteringTargetWrapper : public WrapperTargetBase {
 public:
  FilteringTargetWrapper();
  FilteringTargetWrapper(std::shared_ptr<Target> wrappedTarget,
                         std::shared_ptr<Conditions::ConditionExpression> condition);
  ~FilteringTargetWrapper() override;

  // The filter's condition when the filter is a condition filter, else null.
  std::shared_ptr<Conditions::ConditionExpression> Condition() const;
  void SetCondition(std::shared_ptr<Conditions::ConditionExpression> condition);
  std::shared_ptr<Filters::Filter> Filter() const { return filter_.Load(); }
  void SetFilter(std::shared_ptr<Filters::Filter> filter) { filter_.Store(std::move(filter)); }

 protected:
  void InitializeTarget() override;
  void Write(const AsyncLogEventInfo& logEvent) override;
  void Write(std::vector<AsyncLogEventInfo>& logEvents) override;
  using WrapperTargetBase::Write;

 private:
  // Whether the event passes; a rejected event is completed here.
  bool ShouldLogEvent(const AsyncLogEventInfo& logEvent, Filters::Filter& filter);

  Internal::PublishedPointer<Filters::Filter> filter_;
};

}  // namespace Inkwell::Targets::Wrappers
